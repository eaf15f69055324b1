#include "engine/commit/internal/commit_copy.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cassert>
#include <cerrno>

#include "engine/commit/backup_commit.h"
#include "engine/files/file_copy.h"
#include "engine/files/run_time_error.h"
#include "engine/scan/checksum.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

Outcome RecordFailed(const JournalEntry& entry) {
  return entry.Nowhere() ? Outcome::kNoPlaceForRecord : Because(Outcome::kWriteFailed);
}

// A regular file that this run wrote as a backup, or the work file itself.
bool BackupNameTaken(const RunContext& run, const std::string& backupName) {
  struct stat existing {};
  if (sys::FstatAt(run.folder.fd.Get(), backupName, existing) != 0) return false;
  return SameFile(existing, run.work.Info()) ||
         std::find(run.backups.begin(), run.backups.end(), KeyOf(existing)) != run.backups.end();
}

}  // namespace

Outcome Because(Outcome step) {
  return errno == EMFILE || errno == ENFILE ? Outcome::kTooManyFiles : step;
}

bool RoomFor(int fd, std::uint64_t need) {
  struct statvfs info {};
  if (sys::Fstatvfs(fd, info) != 0) return false;
  return WorkSpaceFits(static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize, 1, need);
}

int CommitCopy::Fd() const {
  assert(step_ != Step::kNone);
  return fd_;
}

std::uint64_t CommitCopy::TextSize() const {
  assert(step_ == Step::kWhole);
  return textSize_;
}

void CommitCopy::Opened(int fd) {
  assert(step_ == Step::kNone);
  fd_ = fd;
  step_ = Step::kOpen;
}

void CommitCopy::Holds(std::uint64_t textSize) {
  assert(step_ == Step::kOpen);
  textSize_ = textSize;
  step_ = Step::kWhole;
}

BackupCopy::BackupCopy(const CommitScope& scope)
    : CommitCopy(Outcome::kBackupFailed),
      s_(scope),
      name_(MakeBackupName(scope.name)),
      backup_(scope.run.folder.fd.Get(), name_) {}

std::optional<Outcome> BackupCopy::Make(CommitRecord& record, JournalEntry& entry) {
  const Target& target = s_.target;
  const auto oldSize = static_cast<std::uint64_t>(target.info.st_size);
  if (BackupNameTaken(s_.run, name_)) return Outcome::kBackupInUse;
  if (!RoomFor(target.fd.Get(), oldSize)) return Outcome::kNoSpaceForChanges;
  if (!backup_.Acceptable(target.info)) return Outcome::kBackupFailed;
  record.backup = name_;
  record.hidden = backup_.HiddenName();
  if (!entry.Note(record)) return RecordFailed(entry);
  // A file cut since it was read is no longer the text the backup must be.
  if (!backup_.Write(target.fd.Get(), target.info)) {
    return errno == ENODATA ? Outcome::kFileChanged : Because(Outcome::kBackupFailed);
  }
  Opened(backup_.Fd());
  Holds(oldSize);
  record.hiddenCopy = backup_.Key();
  if (!entry.Note(record)) return RecordFailed(entry);
  return std::nullopt;
}

Measured BackupCopy::Measure() {
  // Where the backup shares the file's blocks, overwriting the file in
  // place would copy each of them: the new text goes to the work file
  // instead and then takes the file's blocks' place. Elsewhere it is only
  // measured now, while the backup goes out to the disk.
  viaWorkFile_ = backup_.Shared();
  if (viaWorkFile_) return WriteNewText(s_.run, s_.input.fd.Get(), s_.reader, s_.progress, s_.run.work.Fd());
  Measured m;
  if (!MeasureNewText(s_.run, s_.input.fd.Get(), s_.reader, s_.progress, m)) RaiseErrno(errno);
  return m;
}

bool BackupCopy::Place() {
  if (!backup_.Place()) return false;
  s_.run.backups.push_back(backup_.Key());
  return true;
}

Overwritten BackupCopy::Overwrite(const Measured& m) {
  const int fileFd = s_.target.fd.Get();
  const auto oldSize = static_cast<std::uint64_t>(s_.target.info.st_size);
  return viaWorkFile_ ? CopyOver(s_.run.work.Fd(), fileFd, oldSize, m.newSize)
                      : RewriteInPlace(s_.run, Fd(), s_.reader, s_.progress, fileFd, oldSize, m.newSize);
}

bool BackupCopy::PutBack() {
  const Target& target = s_.target;
  return OverwriteFrom(target.fd.Get(), Fd(), TextSize(), &target.info.st_mtim);
}

FileOutcome BackupCopy::Elsewhere() const { return {Outcome::kOldTextInBackup}; }

// The work file, when it held the new text, gives its room back at once.
void BackupCopy::Finish() {
  if (viaWorkFile_) s_.run.work.Empty();
}

NewTextCopy::NewTextCopy(const CommitScope& scope)
    : CommitCopy(Outcome::kWriteFailed), s_(scope), kept_(scope.run.work) {}

void NewTextCopy::NameIn(CommitRecord& record) const {
  record.keptFolder = s_.run.work.Directory().absolute;
  record.kept = kept_.Name();
  record.keptCopy = kept_.Key();
}

std::optional<Outcome> NewTextCopy::Make(CommitRecord& record, JournalEntry& entry) {
  // The space rule's sum of sizes wraps at 4 GiB: the copy, which stands in
  // for the work file, has its room looked at by the file's true size.
  if (!RoomFor(s_.run.work.Fd(), static_cast<std::uint64_t>(s_.target.info.st_size))) {
    return Outcome::kNoSpaceForChanges;
  }
  if (!kept_.Create()) {
    if (!sys::WithoutUnnamedFiles(errno)) RaiseErrno(errno);
    // Where a copy cannot be made without a name, it takes its name at
    // once: the record that names it is durable first.
    for (int tries = 0; !kept_.Named(); ++tries) {
      NameIn(record);
      if (!entry.Note(record) || !entry.Flush()) return RecordFailed(entry);
      if (kept_.CreateNamed()) break;
      if (errno != EEXIST || tries == 2) RaiseErrno(errno);
      if (kept_.ChooseName().empty()) RaiseErrno(EEXIST);
    }
  }
  Opened(kept_.Fd());
  NameIn(record);
  if (!entry.Note(record)) return RecordFailed(entry);
  return std::nullopt;
}

Measured NewTextCopy::Measure() {
  BlockSums sums;
  const int sourceFd = s_.input.fd.Get();
  Measured m = WriteNewText(s_.run, sourceFd, s_.reader, s_.progress, Fd(), &sums);
  if (!m.copied) return m;
  // After the new text, flushed with it: the old text is kept nowhere else.
  const std::optional<std::string> table = sums.Table(sourceFd, m.newSize);
  if (!table) RaiseErrno(errno);
  if (!WriteAt(Fd(), table->data(), table->size(), static_cast<off_t>(m.newSize))) {
    // As for the text: past the largest file there may be, the file fails.
    if (errno != EFBIG && errno != EPIPE) RaiseErrno(errno);
    m.copied = false;
    return m;
  }
  m.oldBlocks = Checksum::Of(*table);
  Holds(m.newSize);
  return m;
}

Naming NewTextCopy::Name(CommitRecord& record) {
  if (kept_.Named() || kept_.TakeName()) return Naming::kNamed;
  if (errno != EEXIST || kept_.ChooseName().empty()) return Naming::kFailed;
  NameIn(record);
  return Naming::kTaken;
}

bool NewTextCopy::Place() {
  if (!kept_.FlushName()) return false;
  kept_.Keep();
  return true;
}

Overwritten NewTextCopy::Overwrite(const Measured&) {
  return CopyOver(Fd(), s_.target.fd.Get(), static_cast<std::uint64_t>(s_.target.info.st_size), TextSize());
}

FileOutcome NewTextCopy::Elsewhere() const { return {.what = Outcome::kNewTextKeptIn, .kept = kept_.Name()}; }

}  // namespace engine
