#include "engine/commit/commit_passes.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <optional>

#include "engine/commit/ending_signals.h"
#include "engine/files/file_copy.h"
#include "engine/files/run_time_error.h"
#include "engine/scan/checksum.h"
#include "engine/scan/text_replacer.h"
#include "engine/scan/text_sink.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The largest block of new text the commit writes at once.
constexpr std::size_t kLargestWrite = std::size_t{1} << 20;

// The new text goes to the disk in blocks of up to 1 MB; a small one in one.
// Never less than 4 KiB: a kill between two writes leaves at most one
// write's end in a 4 KiB block, which the tear check counts on.
std::size_t WriteBlockFor(const BlockReader& reader) {
  const auto size = static_cast<std::size_t>(reader.Size());
  return std::clamp<std::size_t>(size + size / 8 + 4096, 4096, kLargestWrite);
}

// Counts and sums what it is given, and keeps none of it.
class MeasuringSink final : public TextSink {
 public:
  MeasuringSink() : TextSink(0) {}
  std::uint64_t Size() const { return size_; }
  std::uint64_t Sum() const { return sum_.Value(); }

 private:
  void Deliver(const char* data, std::size_t size) override {
    size_ += size;
    sum_.Add(data, size);
  }
  std::uint64_t size_ = 0;
  Checksum sum_;
};

// What a look at the length of a file being overwritten finds past `end`,
// the larger of its old length and what the commit wrote into it.
enum class Look { kNothing, kOthers, kFailed };
Look LookPast(int fileFd, std::uint64_t end) {
  struct stat info {};
  if (sys::Fstat(fileFd, info) != 0) return Look::kFailed;
  return static_cast<std::uint64_t>(info.st_size) > end ? Look::kOthers : Look::kNothing;
}

// Writes what it is given into a file from its start, sent on to the disk
// as it goes, and sums it when asked. A failure stops the writing and is
// kept. Guarding a file of `oldSize`, it looks at the file's length before
// each block and stops before another program's bytes.
class FileWriteSink final : public TextSink {
 public:
  FileWriteSink(int fd, std::size_t capacity, Checksum* sum, std::optional<std::uint64_t> oldSize = std::nullopt)
      : TextSink(capacity), fd_(fd), sum_(sum), oldSize_(oldSize) {}
  bool Failed() const { return error_ != 0; }
  int Error() const { return error_; }
  bool Stopped() const { return stopped_; }
  off_t Written() const { return written_; }
  // The end of the furthest write it made or began.
  off_t Reached() const { return reached_; }

 private:
  void Deliver(const char* data, std::size_t size) override {
    if (Failed() || stopped_) return;
    if (oldSize_) {
      const Look look = LookPast(fd_, std::max(*oldSize_, static_cast<std::uint64_t>(written_)));
      if (look == Look::kFailed) error_ = errno;
      stopped_ = look == Look::kOthers;
      if (look != Look::kNothing) return;
    }
    if (sum_) sum_->Add(data, size);
    reached_ = written_ + static_cast<off_t>(size);
    if (!WriteAt(fd_, data, size, written_)) {
      error_ = errno;
      return;
    }
    const off_t start = written_;
    written_ += static_cast<off_t>(size);
    if (WorthStartingWriteback(written_ - start)) sys::StartWriteback(fd_, start, written_ - start);
  }
  int fd_;
  Checksum* sum_;
  std::optional<std::uint64_t> oldSize_;
  off_t written_ = 0;
  off_t reached_ = 0;
  int error_ = 0;
  bool stopped_ = false;
};

// A signal that waits to end the program stops the rewrite: the old text
// goes back into the file in one kernel copy, sooner than the rest of the
// new text would.
bool UntilAnEndingSignalWaits(const char*, std::size_t) { return !EndingSignalWaits(); }

// Sums the source's bytes as a pass reads them.
auto SummingInto(Checksum& sum) {
  return [&sum](const char* data, std::size_t size) {
    sum.Add(data, size);
    return true;
  };
}

// Feeds the source's bytes through the replacer; `each` sees every block,
// and stops the pass before it when it returns false.
template <typename Each>
bool Pass(int sourceFd, BlockReader& reader, FileProgress& progress, TextReplacer& replacer, Each each) {
  bool wanted = true;
  const bool read = reader.Reread(sourceFd, [&](const char* data, std::size_t size) {
    if (!each(data, size)) return false;
    if (wanted) wanted = replacer.Feed(data, size);
    progress.Tick();
    return true;
  });
  replacer.Finish();
  return read;
}

}  // namespace

bool MeasureNewText(const RunContext& run, int sourceFd, BlockReader& reader, FileProgress& progress, Measured& m) {
  MeasuringSink sink;
  TextReplacer replacer(run.search, run.replace, &sink);
  Checksum old;
  const bool read = Pass(sourceFd, reader, progress, replacer, SummingInto(old));
  sink.Flush();
  m = {replacer.Hits(), old.Value(), sink.Size(), sink.Sum()};
  return read;
}

Measured WriteNewText(const RunContext& run, int sourceFd, BlockReader& reader, FileProgress& progress, int copyFd,
                      BlockSums* oldBlocks) {
  Checksum sum;
  FileWriteSink sink(copyFd, WriteBlockFor(reader), &sum);
  TextReplacer replacer(run.search, run.replace, &sink);
  Checksum old;
  const auto summing = [&](const char* data, std::size_t size) {
    if (oldBlocks) oldBlocks->Add(data, size);
    return SummingInto(old)(data, size);
  };
  if (!Pass(sourceFd, reader, progress, replacer, summing)) RaiseErrno(errno);
  sink.Flush();
  if (sink.Failed() && sink.Error() != EFBIG && sink.Error() != EPIPE) RaiseErrno(sink.Error());
  return {.hits = replacer.Hits(),
          .oldSum = old.Value(),
          .newSize = static_cast<std::uint64_t>(sink.Written()),
          .newSum = sum.Value(),
          .copied = !sink.Failed()};
}

Overwritten RewriteInPlace(const RunContext& run, int sourceFd, BlockReader& reader, FileProgress& progress, int fileFd,
                           std::uint64_t oldSize, std::uint64_t newSize) {
  FileWriteSink sink(fileFd, WriteBlockFor(reader), nullptr, oldSize);
  TextReplacer replacer(run.search, run.replace, &sink);
  const bool read = Pass(sourceFd, reader, progress, replacer, UntilAnEndingSignalWaits);
  sink.Flush();
  const bool whole =
      read && !sink.Failed() && !sink.Stopped() && static_cast<std::uint64_t>(sink.Written()) == newSize;
  return {whole, static_cast<std::uint64_t>(sink.Reached())};
}

Overwritten CopyOver(int from, int fileFd, std::uint64_t oldSize, std::uint64_t textSize) {
  Overwritten over;
  for (std::uint64_t written = 0; written < textSize; written = over.reached) {
    if (LookPast(fileFd, std::max(oldSize, written)) != Look::kNothing) return over;
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(kLargestWrite, textSize - written));
    over.reached = written + length;
    const ssize_t copied = CopyBlock(from, fileFd, static_cast<off_t>(written), length);
    // A copy that ends before its text is not the text.
    if (copied <= 0) return over;
    over.reached = written + static_cast<std::uint64_t>(copied);
  }
  over.whole = true;
  return over;
}

Landing Landed(int fileFd, std::uint64_t oldSize, std::uint64_t newSize) {
  // A file system that cannot tell has none to show.
  const off_t hole = sys::FirstHole(fileFd);
  // The length is looked at last, just before the cut, so that a line
  // appended before it is seen.
  struct stat info {};
  if (sys::Fstat(fileFd, info) != 0) return Landing::kFailed;
  const auto found = static_cast<std::uint64_t>(info.st_size);
  // Written over in place, the file is as long as the longer text; every
  // byte of the new text was written, so a hole in it is another
  // program's cut, written past since.
  if (found != std::max(oldSize, newSize)) return Landing::kChanged;
  if (hole >= 0 && static_cast<std::uint64_t>(hole) < newSize) return Landing::kChanged;
  const bool cut = found == newSize || sys::Ftruncate(fileFd, static_cast<off_t>(newSize)) == 0;
  return cut && sys::Fsync(fileFd) == 0 ? Landing::kWhole : Landing::kFailed;
}

Landing Stopped(int fileFd, std::uint64_t end) {
  return LookPast(fileFd, end) == Look::kOthers ? Landing::kChanged : Landing::kFailed;
}

namespace {

// Moves the bytes of the file from `from` to its end up to `to`, the last
// ones first, so that each is read before a move writes over it: the first
// write takes the file past its end, and what is appended after it follows
// the moved bytes.
bool MoveUp(int fileFd, std::uint64_t from, std::uint64_t to) {
  struct stat info {};
  if (sys::Fstat(fileFd, info) != 0) return false;
  char block[1 << 16];
  for (auto top = static_cast<std::uint64_t>(info.st_size); top > from;) {
    const std::uint64_t start = top - std::min<std::uint64_t>(sizeof block, top - from);
    const auto length = static_cast<std::size_t>(top - start);
    const ssize_t got = sys::Pread(fileFd, block, length, static_cast<off_t>(start));
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(length)) return false;
    if (!WriteAt(fileFd, block, length, static_cast<off_t>(start + (to - from)))) return false;
    top = start;
  }
  return true;
}

}  // namespace

bool WholeTextKeepingAppended(int fileFd, int textFd, std::uint64_t textSize, std::uint64_t end) {
  // Bytes past the end of what the commit wrote are another program's: a
  // longer whole text goes over none of them.
  if (textSize > end && !MoveUp(fileFd, end, textSize)) return false;
  // The text alone: a kept copy holds its old text's block sums after it.
  if (!CopyContents(textFd, fileFd, static_cast<off_t>(textSize))) return false;
  // They move to follow the whole text, front to back, also those that
  // program appends meanwhile, until a look at the length finds no more.
  std::uint64_t from = std::max(end, textSize);
  std::uint64_t to = textSize;
  char block[1 << 16];
  for (;;) {
    struct stat info {};
    if (sys::Fstat(fileFd, info) != 0) return false;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (from >= size) {
      // Nothing more appended: the cut follows this look at once.
      const bool cut = size <= to || sys::Ftruncate(fileFd, static_cast<off_t>(to)) == 0;
      return cut && sys::Fsync(fileFd) == 0;
    }
    while (from < size) {
      const ssize_t got = sys::Pread(fileFd, block, sizeof block, static_cast<off_t>(from));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) break;  // cut meanwhile
      if (to != from && !WriteAt(fileFd, block, static_cast<std::size_t>(got), static_cast<off_t>(to))) return false;
      from += static_cast<std::uint64_t>(got);
      to += static_cast<std::uint64_t>(got);
    }
  }
}

bool OverwriteFrom(int fileFd, int from, std::uint64_t size, const timespec* modified) {
  const timespec times[2] = {{0, UTIME_OMIT}, modified ? *modified : timespec{0, UTIME_OMIT}};
  return CopyContents(from, fileFd, size) && CutTo(fileFd, static_cast<off_t>(size)) &&
         (!modified || sys::Futimens(fileFd, times) == 0) && sys::Fsync(fileFd) == 0;
}

}  // namespace engine
