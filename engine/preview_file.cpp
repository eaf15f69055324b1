#include "engine/internal/preview_file.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>

#include "common/vocabulary.h"
#include "engine/commit/backup_commit.h"
#include "engine/files/file_copy.h"
#include "engine/files/run_time_error.h"
#include "engine/journal/commit_journal.h"
#include "engine/scan/block_reader.h"
#include "engine/scan/text_replacer.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// Counts the new text's bytes and keeps none of them.
class CountingSink final : public TextSink {
 public:
  CountingSink() : TextSink(0) {}
  std::uint64_t Size() const { return size_; }

 private:
  void Deliver(const char*, std::size_t size) override { size_ += size; }
  std::uint64_t size_ = 0;
};

// What the commit would find, past the hits: a file it may not write, a
// backup it could not make, no room for the copy and the longer text.
std::optional<Outcome> CommitRefused(PreviewContext& p, const std::string& name, const OpenedFile& input,
                                     std::uint64_t newSize) {
  if (const auto refused = WriteRefused(p.folder, name, input.info)) return refused;
  const auto oldSize = static_cast<std::uint64_t>(input.info.st_size);
  std::uint64_t need = newSize > oldSize ? newSize - oldSize : 0;
  if (p.makeBackups) {
    const std::string backup = MakeBackupName(name);
    if (std::find(p.backups.begin(), p.backups.end(), backup) != p.backups.end()) return Outcome::kBackupInUse;
    struct stat existing {};
    if (sys::FstatAt(p.folder.fd.Get(), backup, existing) == 0 &&
        (!S_ISREG(existing.st_mode) || IsReadOnly(existing) || SameFile(existing, input.info))) {
      return Outcome::kBackupFailed;
    }
    need += oldSize;
  }
  struct statvfs disk {};
  if (sys::Fstatvfs(input.fd.Get(), disk) == 0 &&
      !WorkSpaceFits(static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize, 1, need)) {
    return Outcome::kNoSpaceForChanges;
  }
  if (p.makeBackups) p.backups.push_back(MakeBackupName(name));
  return std::nullopt;
}

}  // namespace

bool RecordWaitsFor(const Folder& folder, const std::string& name, int fd) {
  struct stat beside {};
  if (sys::FstatAt(folder.fd.Get(), BesideJournalName(name), beside) == 0) return true;
  std::string mark;
  if (sys::GetAttribute(fd, kMarkAttribute, mark, kMostJournal) == 0 || errno == ERANGE) return true;
  if (errno != ENODATA && !sys::WithoutAttributes(errno)) RaiseErrno(errno);
  return false;
}

std::optional<Outcome> WriteRefused(const Folder& folder, const std::string& name, const struct stat& info) {
  if (IsReadOnly(info)) return Outcome::kReadOnly;
  if (sys::MayWriteAt(folder.fd.Get(), name) == 0) return std::nullopt;
  return errno == EACCES || errno == EPERM || errno == EROFS ? Outcome::kReadOnly : Outcome::kWriteFailed;
}

FileOutcome PreviewFile(PreviewContext& p, const std::string& foundName, InputFile& opened, std::int32_t& TotalHits,
                        FileProgress& progress) {
  if (WorkSpaceAvailable(p.folder, foundName, p.makeBackups) == common::kFalse) return {Outcome::kNoSpaceForWorkFile};
  if (const auto problem = InputProblem(opened)) return {*problem};
  const OpenedFile& input = opened.file;
  // A run that commits the file holds it locked; the look waits for none.
  if (sys::LockShared(input.fd.Get()) != 0) return {errno == EWOULDBLOCK ? Outcome::kInUse : Outcome::kWriteFailed};
  if (RecordWaitsFor(p.folder, foundName, input.fd.Get())) return {Outcome::kNeedsRecovery};

  BlockReader reader(input.info.st_size);
  CountingSink sink;
  TextReplacer replacer(p.search, p.replace, &sink);
  const bool read = reader.Read(input.fd.Get(), [&](const char* data, std::size_t size) {
    if (data[0] != kEndOfText) progress.Turn();
    return replacer.Feed(data, size);
  });
  if (!read) RaiseErrno(errno);
  replacer.Finish();
  sink.Flush();
  if (replacer.Hits() == 0) return {Outcome::kNoHits};
  if (const auto refused = CommitRefused(p, foundName, input, sink.Size())) return {*refused};
  AddHits(TotalHits, replacer.Hits());
  return {Outcome::kWouldCommit, replacer.Hits()};
}

}  // namespace engine
