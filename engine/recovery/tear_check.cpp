#include "engine/recovery/tear_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "engine/recovery/record_copies.h"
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

// The same bytes at one offset of the texts; `old` null where the old
// text is known by its blocks' sums alone.
struct Texts {
  const char* old;
  std::size_t oldLength;
  const char* fresh;
  std::size_t freshLength;
};

bool AllZero(const char* bytes, std::size_t length) {
  return std::all_of(bytes, bytes + length, [](char c) { return c == 0; });
}

// Whether the file's bytes are at most `most` runs, each of the old text,
// of the new text or of zeros. Three in a block: every write of the new
// text is at least a block long (commit_passes.cpp), so a block holds at
// most one write's end, the old text's end, and zeros past it that a cut
// left where the file grew.
bool BlockFits(const char* file, std::size_t length, const Texts& t, int most = 3) {
  if (length == 0) return true;
  const bool wholeOld = t.old && t.oldLength >= length && std::memcmp(file, t.old, length) == 0;
  const bool wholeNew = t.freshLength >= length && std::memcmp(file, t.fresh, length) == 0;
  if (wholeOld || wholeNew || AllZero(file, length)) return most >= 1;
  const int none = most + 1;
  // The fewest runs that cover the bytes so far, ending in each kind.
  std::array<int, 3> runs{0, 0, 0};
  for (std::size_t j = 0; j < length; ++j) {
    const std::array<bool, 3> fits{t.old && j < t.oldLength && file[j] == t.old[j],
                                   j < t.freshLength && file[j] == t.fresh[j], file[j] == 0};
    const int fewest = *std::min_element(runs.begin(), runs.end());
    std::array<int, 3> next{};
    for (int k = 0; k < 3; ++k) next[k] = fits[k] ? std::min(j == 0 ? 1 : runs[k], fewest + 1) : none;
    runs = next;
    if (*std::min_element(runs.begin(), runs.end()) > most) return false;
  }
  return true;
}

// Without a backup: whether the block at `at` is the new text and zeros,
// or holds the old text where a sum knows it whole: the old block, then
// what the overwrite or a cut left past the old text's end; or the block
// the new text ends in, its old part before that end and the file cut
// there, or the new text up to that end and the old part after it.
bool KeptBlockFits(const char* file, std::size_t length, const Texts& t, std::uint64_t at, const CommitRecord& r,
                   const BlockSumTable& sums) {
  if (BlockFits(file, length, t)) return true;
  const std::size_t oldLength = t.oldLength;
  const Texts past{nullptr, 0, t.fresh + std::min(oldLength, t.freshLength),
                   t.freshLength > oldLength ? t.freshLength - oldLength : 0};
  if (oldLength > 0 && length >= oldLength && BlockSum(file, oldLength) == sums.Block(at / kSummedBlock) &&
      BlockFits(file + oldLength, length - oldLength, past, 2)) {
    return true;
  }
  if (r.newSize <= at || r.newSize >= at + kSummedBlock || r.newSize >= r.oldSize) return false;
  const auto split = static_cast<std::size_t>(r.newSize - at);
  if (length == split) return BlockSum(file, split) == sums.Head();
  return length == oldLength && split <= t.freshLength && std::memcmp(file, t.fresh, split) == 0 &&
         BlockSum(file + split, oldLength - split) == sums.Tail();
}

// Judges the file block by block against the old text, read from `copy`
// (or known by its blocks' sums), and the new text, as it is handed in.
class BlockJudge final : public TextSink {
 public:
  BlockJudge(int fileFd, off_t fileSize, const CommitRecord& r, const TextCopy& copy)
      : TextSink(0), fileFd_(fileFd), fileSize_(fileSize), r_(r), copy_(copy) {}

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
    const std::uint64_t oldSize = r_.oldSize;
    const std::size_t oldLength =
        start >= oldSize ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, oldSize - start));
    const bool oldRead = !copy_.oldBlocks;
    if (ReadAt(fileFd_, file_.data(), length, at) != static_cast<ssize_t>(length) ||
        (oldRead && ReadAt(copy_.fd, old_.data(), oldLength, at) != static_cast<ssize_t>(oldLength))) {
      fits_ = false;
      return;
    }
    const Texts texts{oldRead ? old_.data() : nullptr, oldLength, fresh_.data(), fresh};
    fits_ = oldRead ? BlockFits(file_.data(), length, texts)
                    : KeptBlockFits(file_.data(), length, texts, start, r_, *copy_.oldBlocks);
  }

  int fileFd_;
  off_t fileSize_;
  const CommitRecord& r_;
  const TextCopy& copy_;
  Block file_{}, old_{}, fresh_{};
  std::size_t held_ = 0;  // bytes of the new text in fresh_, for the block at offset_
  off_t offset_ = 0;
  bool fits_ = true;
  std::uint64_t newSize_ = 0;
  Checksum newSum_;
};

// Hands the first `most` bytes of `fd` to `take` until it wants no more.
template <typename Take>
bool ReadThrough(int fd, std::uint64_t most, Take take) {
  std::array<char, 1 << 16> chunk;
  for (std::uint64_t offset = 0; offset < most;) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), most - offset));
    const ssize_t got = ReadAt(fd, chunk.data(), want, static_cast<off_t>(offset));
    if (got < 0) return false;
    if (got == 0 || !take(chunk.data(), static_cast<std::size_t>(got))) return true;
    offset += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

bool LengthFits(std::uint64_t length, const CommitRecord& r) {
  const std::uint64_t longer = std::max(r.oldSize, r.newSize);
  const bool putsBack = !r.backup.empty() && !IsUndo(r);
  const std::uint64_t from = putsBack ? std::min(r.oldSize, r.newSize) : r.oldSize;
  return length == r.newSize || (length >= from && length <= longer);
}

bool IsInterruptedOverwrite(int fileFd, const CommitRecord& r, const TextCopy& copy) {
  struct stat info {};
  if (sys::Fstat(fileFd, info) != 0 || !LengthFits(static_cast<std::uint64_t>(info.st_size), r)) return false;
  BlockJudge judge(fileFd, info.st_size, r, copy);
  const int newFd = copy.oldBlocks ? copy.fd : copy.newFd;
  if (newFd < 0) {
    // The new text made again from the old one, as the commit made it.
    TextReplacer replacer(r.search, r.replace, &judge);
    if (!ReadThrough(copy.fd, r.oldSize, [&](const char* data, std::size_t size) { return replacer.Feed(data, size); })) {
      return false;
    }
    replacer.Finish();
  } else if (!ReadThrough(newFd, r.newSize, [&](const char* data, std::size_t size) {
               judge.Append(data, size);
               return judge.Fits();
             })) {
    return false;
  }
  judge.End();
  return judge.Fits() && judge.NewSize() == r.newSize && judge.NewSum() == r.newSum;
}

}  // namespace engine
