// A file's bytes handed out in blocks, from its start to its size as it
// was opened, in bounded memory. A file that fits in one block is read
// once, and handed out again from memory.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace engine {

class Checksum;

class BlockReader {
 public:
  explicit BlockReader(off_t size);

  off_t Size() const { return size_; }

  // Hands the bytes of `fd` to take(data, size) until they end or take
  // returns false. False, errno set, when a read fails.
  template <typename Take>
  bool Read(int fd, Take&& take) {
    whole_ = false;
    for (off_t offset = 0; offset < size_;) {
      const ssize_t got = ReadBlock(fd, offset);
      if (got < 0) return false;
      if (got == 0) break;
      whole_ = offset == 0 && got == size_;
      offset += got;
      if (!take(static_cast<const char*>(buffer_.get()), static_cast<std::size_t>(got))) break;
    }
    return true;
  }

  // The same bytes again: from memory when the last read held them all.
  template <typename Take>
  bool Reread(int fd, Take&& take) {
    if (!whole_) return Read(fd, take);
    take(static_cast<const char*>(buffer_.get()), static_cast<std::size_t>(size_));
    return true;
  }

 private:
  ssize_t ReadBlock(int fd, off_t offset);

  off_t size_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  bool whole_ = false;
};

// Whether the open file is `size` bytes long and its bytes sum to `sum`.
bool FileHolds(int fd, std::uint64_t size, std::uint64_t sum);
// Whether the open file's first `size` bytes sum to `sum`.
bool StartHolds(int fd, std::uint64_t size, std::uint64_t sum);

}  // namespace engine
