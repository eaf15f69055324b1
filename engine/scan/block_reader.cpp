#include "engine/scan/block_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "engine/scan/checksum.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

constexpr off_t kSmallestBlock = off_t{1} << 12;
// A file up to this size is read whole, once for all passes.
constexpr off_t kWholeFile = off_t{1} << 20;
// A larger one in blocks that stay in the processor's cache while the
// replacer goes through them, straight after the kernel's copy.
constexpr off_t kBlock = off_t{1} << 16;

std::size_t CapacityFor(off_t size) {
  return static_cast<std::size_t>(size < kWholeFile ? std::max(size + 1, kSmallestBlock) : kBlock);
}

}  // namespace

BlockReader::BlockReader(off_t size)
    : size_(size),
      capacity_(CapacityFor(size)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

ssize_t BlockReader::ReadBlock(int fd, off_t offset) {
  const std::size_t want = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(capacity_), size_ - offset));
  for (;;) {
    const ssize_t got = sys::Pread(fd, buffer_.get(), want, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool FileHolds(int fd, std::uint64_t size, std::uint64_t sum) {
  struct stat info {};
  return sys::Fstat(fd, info) == 0 && static_cast<std::uint64_t>(info.st_size) == size && StartHolds(fd, size, sum);
}

bool StartHolds(int fd, std::uint64_t size, std::uint64_t sum) {
  Checksum bytes;
  std::uint64_t seen = 0;
  BlockReader reader(static_cast<off_t>(size));
  const bool read = reader.Read(fd, [&](const char* data, std::size_t n) {
    bytes.Add(data, n);
    seen += n;
    return true;
  });
  return read && seen == size && bytes.Value() == sum;
}

}  // namespace engine
