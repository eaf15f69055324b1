#include "engine/recovery/tear_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "engine/scan/checksum.h"
#include "engine/scan/text_replacer.h"
#include "engine/scan/text_sink.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

constexpr std::size_t kBlock = 4096;
using Block = std::array<char, kBlock>;

// Up to `size` bytes at `offset`, fewer only at the end; -1 on a failure.
ssize_t ReadAt(int fd, char* into, std::size_t size, off_t offset) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = sys::Pread(fd, into + got, size - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// The same bytes at one offset of the texts; `oldUnknown`: the old text's
// are not kept, so any byte within its length may be one.
struct Texts {
  const char* old;
  std::size_t oldLength;
  bool oldUnknown;
  const char* fresh;
  std::size_t freshLength;
};

bool AllZero(const char* bytes, std::size_t length) {
  return std::all_of(bytes, bytes + length, [](char c) { return c == 0; });
}

// Whether the file's bytes are at most three runs, each of the old text,
// of the new text or of zeros.
bool BlockFits(const char* file, std::size_t length, const Texts& t) {
  const bool wholeOld = t.oldLength >= length && (t.oldUnknown || std::memcmp(file, t.old, length) == 0);
  const bool wholeNew = t.freshLength >= length && std::memcmp(file, t.fresh, length) == 0;
  if (wholeOld || wholeNew || AllZero(file, length)) return true;
  constexpr int kMostRuns = 3, kNone = kMostRuns + 1;
  // The fewest runs that cover the bytes so far, ending in each kind.
  std::array<int, 3> runs{0, 0, 0};
  for (std::size_t j = 0; j < length; ++j) {
    const std::array<bool, 3> fits{j < t.oldLength && (t.oldUnknown || file[j] == t.old[j]),
                                   j < t.freshLength && file[j] == t.fresh[j], file[j] == 0};
    const int fewest = *std::min_element(runs.begin(), runs.end());
    std::array<int, 3> next{};
    for (int k = 0; k < 3; ++k) next[k] = fits[k] ? std::min(j == 0 ? 1 : runs[k], fewest + 1) : kNone;
    runs = next;
    if (*std::min_element(runs.begin(), runs.end()) > kMostRuns) return false;
  }
  return true;
}

// Judges the file block by block against the old text, read from `oldFd`
// (or unknown), and the new text, as it is handed in.
class BlockJudge final : public TextSink {
 public:
  BlockJudge(int fileFd, off_t fileSize, int oldFd, std::uint64_t oldSize)
      : TextSink(0), fileFd_(fileFd), fileSize_(fileSize), oldFd_(oldFd), oldSize_(oldSize) {}

  // The new text has ended: the last blocks are judged.
  void End() {
    Flush();
    for (;;) {
      JudgeBlock();
      if (!fits_ || offset_ >= fileSize_) return;
    }
  }
  bool Fits() const { return fits_; }
  std::uint64_t NewSize() const { return newSize_; }
  std::uint64_t NewSum() const { return newSum_.Value(); }

 private:
  void Deliver(const char* data, std::size_t size) override {
    newSize_ += size;
    newSum_.Add(data, size);
    while (size > 0) {
      const std::size_t take = std::min(size, kBlock - held_);
      std::memcpy(fresh_.data() + held_, data, take);
      held_ += take;
      data += take;
      size -= take;
      if (held_ == kBlock) JudgeBlock();
    }
  }

  // The block at offset_, with the new text's bytes held for it.
  void JudgeBlock() {
    const off_t at = offset_;
    const std::size_t fresh = held_;
    offset_ += static_cast<off_t>(kBlock);
    held_ = 0;
    if (!fits_ || at >= fileSize_) return;
    const auto length = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(kBlock), fileSize_ - at));
    const auto start = static_cast<std::uint64_t>(at);
    const std::size_t oldLength =
        start >= oldSize_ ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, oldSize_ - start));
    const bool oldUnknown = oldFd_ < 0;
    if (ReadAt(fileFd_, file_.data(), length, at) != static_cast<ssize_t>(length) ||
        (!oldUnknown && ReadAt(oldFd_, old_.data(), oldLength, at) != static_cast<ssize_t>(oldLength))) {
      fits_ = false;
      return;
    }
    fits_ = BlockFits(file_.data(), length, {old_.data(), oldLength, oldUnknown, fresh_.data(), fresh});
  }

  int fileFd_;
  off_t fileSize_;
  int oldFd_;
  std::uint64_t oldSize_;
  Block file_{}, old_{}, fresh_{};
  std::size_t held_ = 0;  // bytes of the new text in fresh_, for the block at offset_
  off_t offset_ = 0;
  bool fits_ = true;
  std::uint64_t newSize_ = 0;
  Checksum newSum_;
};

// Hands the bytes of `fd` from its start to `take` until it wants no more.
template <typename Take>
bool ReadThrough(int fd, Take take) {
  std::array<char, 1 << 16> chunk;
  for (off_t offset = 0;;) {
    const ssize_t got = ReadAt(fd, chunk.data(), chunk.size(), offset);
    if (got < 0) return false;
    if (got == 0 || !take(chunk.data(), static_cast<std::size_t>(got))) return true;
    offset += got;
  }
}

}  // namespace

bool IsInterruptedOverwrite(int fileFd, const CommitRecord& r, int oldFd, int newFd) {
  struct stat info {};
  if (sys::Fstat(fileFd, info) != 0) return false;
  BlockJudge judge(fileFd, info.st_size, oldFd, r.oldSize);
  if (newFd < 0) {
    // The new text made again from the old one, as the commit made it.
    TextReplacer replacer(r.search, r.replace, &judge);
    if (!ReadThrough(oldFd, [&](const char* data, std::size_t size) { return replacer.Feed(data, size); })) {
      return false;
    }
    replacer.Finish();
  } else if (!ReadThrough(newFd, [&](const char* data, std::size_t size) {
               judge.Append(data, size);
               return judge.Fits();
             })) {
    return false;
  }
  judge.End();
  return judge.Fits() && judge.NewSize() == r.newSize && judge.NewSum() == r.newSum;
}

}  // namespace engine
