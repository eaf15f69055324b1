#include "engine/process_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <utility>

#include "common/vocabulary.h"
#include "engine/backup_commit.h"
#include "engine/file_copy.h"
#include "engine/file_services.h"
#include "engine/name_match.h"
#include "engine/run_time_error.h"
#include "engine/status_texts.h"
#include "engine/text_replacer.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace engine {
namespace {

constexpr int kLastStatusRow = 17;
constexpr int kStatusOffset = 21;
constexpr off_t kSmallestBlock = off_t{1} << 12;
constexpr off_t kLargestBlock = off_t{1} << 20;
constexpr char kEndOfText = 0x1A;

class FileSink final : public TextSink {
 public:
  FileSink(int fd, std::size_t capacity) : TextSink(capacity), fd_(fd) {}

 private:
  void Deliver(const char* data, std::size_t size) override {
    const off_t start = written_;
    while (size > 0) {
      const ssize_t put = sys::Write(fd_, data, size);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) RaiseErrno(errno);
      if (put == 0) RaiseErrno(ENOSPC);
      data += put;
      size -= static_cast<std::size_t>(put);
      written_ += put;
    }
    // The work file is flushed before the commit; let the disk start now.
    sys::StartWriteback(fd_, start, written_ - start);
  }
  int fd_;
  off_t written_ = 0;
};

// Turns once for every block of text read, so a long file shows progress.
class Spinner {
 public:
  explicit Spinner(StatusPosition at) : at_(at) {}
  void Turn() {
    index_ = (index_ + 1) % status::kSpinner.size();
    ShowStatus(at_, status::kSpinner.substr(index_, 1), status::kSpinnerAttr);
    screen::FlushIfDue();
  }

 private:
  StatusPosition at_;
  std::size_t index_ = status::kSpinner.size() - 1;
};

UniqueFd OpenInput(const std::string& fullName, struct stat& info) {
  struct stat entry {};
  // A directory, FIFO or device of that name is refused without opening it.
  if (sys::Lstat(fullName, entry) == 0 && !S_ISREG(entry.st_mode) && !S_ISLNK(entry.st_mode)) {
    throw RunTimeError(common::error::kAccess);
  }
  UniqueFd fd(sys::Open(fullName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd.Valid() || sys::Fstat(fd.Get(), info) != 0) RaiseErrno(errno);
  if (!S_ISREG(info.st_mode)) throw RunTimeError(common::error::kAccess);
  return fd;
}

// The work file holds a copy of the user's text: only its owner may read
// it, and an existing one is used only if it is a writable regular file
// other than the input.
UniqueFd CreateWorkFile(const struct stat& input) {
  const std::string name(kWorkFileName);
  constexpr int kFlags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  struct stat info {};
  const bool exists = sys::Lstat(name, info) == 0;
  if (exists && (!S_ISREG(info.st_mode) || IsReadOnly(info))) throw RunTimeError(common::error::kAccess);
  UniqueFd fd(sys::Open(name, exists ? kFlags : kFlags | O_EXCL, 0600));
  if (!fd.Valid()) {
    // A link, or something that took the name since it was looked at.
    if (errno == ELOOP || errno == EEXIST) throw RunTimeError(common::error::kAccess);
    RaiseErrno(errno);
  }
  if (!exists) return fd;  // made just now: empty and ours alone
  if (sys::Fstat(fd.Get(), info) != 0) RaiseErrno(errno);
  if (!S_ISREG(info.st_mode) || IsReadOnly(info) || SameFile(info, input)) throw RunTimeError(common::error::kAccess);
  if ((info.st_mode & 07777) != 0600 && sys::Fchmod(fd.Get(), 0600) != 0) RaiseErrno(errno);
  if (info.st_size != 0 && sys::Ftruncate(fd.Get(), 0) != 0) RaiseErrno(errno);
  return fd;
}

// The input read in blocks, as it was when it was opened: the commit
// overwrites it only if it is still that size and age. A file that fits
// in one block is read once for both passes.
class Input {
 public:
  Input(UniqueFd fd, off_t size)
      : fd_(std::move(fd)),
        size_(size),
        capacity_(static_cast<std::size_t>(std::clamp(size + 1, kSmallestBlock, kLargestBlock))),
        buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

  std::size_t BlockSize() const { return capacity_; }
  void Close() { fd_.Reset(); }

  void FeedTo(TextReplacer& replacer, Spinner& spinner) {
    if (wholeInBuffer_) {
      Feed(replacer, spinner, static_cast<std::size_t>(size_));
    } else {
      for (off_t offset = 0; offset < size_;) {
        const ssize_t got = sys::Pread(fd_.Get(), buffer_.get(), capacity_, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) RaiseErrno(errno);
        if (got == 0) break;
        wholeInBuffer_ = offset == 0 && got == size_;
        offset += got;
        if (!Feed(replacer, spinner, static_cast<std::size_t>(got))) break;
      }
    }
    replacer.Finish();
  }

 private:
  bool Feed(TextReplacer& replacer, Spinner& spinner, std::size_t size) {
    if (buffer_[0] != kEndOfText) spinner.Turn();
    return replacer.Feed(buffer_.get(), size);
  }

  UniqueFd fd_;
  off_t size_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  bool wholeInBuffer_ = false;
};

void AddHits(std::int32_t& total, std::int64_t hits) {
  total = static_cast<std::int32_t>(std::min<std::int64_t>(total + hits, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

bool IsWorkFileName(std::string_view foundName) { return EqualsIgnoringCase(foundName, kWorkFileName); }

void ProcessFile(const std::string& searchText, const std::string& replaceText, const std::string& fullName,
                 const std::string& foundName, std::int32_t& TotalHits, int makeBackups) {
  WaitTicks(3);
  const StatusPosition at{std::min(screen::Console().row, kLastStatusRow),
                          kStatusOffset + static_cast<int>(foundName.size())};
  if (IsWorkFileName(foundName)) return;
  if (WorkSpaceAvailable(fullName, makeBackups) == common::kFalse) {
    ShowStatus(at, status::kNoSpaceForWorkFile, status::kWarningAttr);
    return;
  }

  struct stat asRead {};
  UniqueFd opened = OpenInput(fullName, asRead);
  Input input(std::move(opened), asRead.st_size);
  UniqueFd work = CreateWorkFile(asRead);
  Spinner spinner(at);

  // A file without a hit needs no work file written: a scan tells.
  bool rewrite = true;
  if (TextReplacer::Scannable(searchText)) {
    TextReplacer scan(searchText, replaceText, nullptr);
    input.FeedTo(scan, spinner);
    rewrite = scan.Hits() > 0;
  }
  std::int64_t hits = 0;
  if (rewrite) {
    FileSink sink(work.Get(), input.BlockSize());
    TextReplacer replacer(searchText, replaceText, &sink);
    input.FeedTo(replacer, spinner);
    sink.Flush();
    hits = replacer.Hits();
  }
  input.Close();

  if (hits > 0) {
    if (CommitChanges(fullName, at, makeBackups != common::kFalse, asRead, work.Get()) == CommitOutcome::Committed) {
      AddHits(TotalHits, hits);
    }
    return;
  }
  ShowStatus(at, status::kNoHits, status::kNoHitsAttr);
  work.Reset();
  if (sys::Unlink(std::string(kWorkFileName)) != 0) RaiseErrno(errno);
}

}  // namespace engine
