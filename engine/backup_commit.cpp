#include "engine/internal/backup_commit.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>

#include "common/vocabulary.h"
#include "engine/file_services.h"
#include "engine/internal/commit_journal.h"
#include "engine/internal/commit_passes.h"
#include "engine/internal/file_copy.h"
#include "engine/internal/pending_backup.h"
#include "engine/internal/system_calls.h"
#include "engine/run_time_error.h"

namespace engine {
namespace {

// The single-precision value nearest to 0.005, widened.
constexpr double kThreshold = static_cast<double>(0.005f);

bool Unchanged(const struct stat& now, const struct stat& before) {
  return SameFile(now, before) && now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

// The status of a step that failed: a run out of descriptors says so.
std::string_view Because(std::string_view step) {
  return errno == EMFILE || errno == ENFILE ? status::kTooManyFiles : step;
}

Committed Skip(std::string_view why) { return {outcome::Skipped(why)}; }

std::string_view RecordFailed(const JournalEntry& entry) {
  return entry.Nowhere() ? status::kNoPlaceForRecord : Because(status::kWriteFailed);
}

struct Target {
  UniqueFd fd;
  struct stat info {};
};

// Opens the file to overwrite, only if it is still the one that was read.
std::optional<std::string_view> OpenTarget(const Folder& folder, const std::string& name, const struct stat& asRead,
                                           Target& target) {
  struct stat now {};
  if (sys::FstatAt(folder.fd.Get(), name, now) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? status::kFileChanged : Because(status::kWriteFailed);
  }
  if (!S_ISREG(now.st_mode) || !Unchanged(now, asRead)) return status::kFileChanged;
  if (IsReadOnly(now)) return status::kReadOnly;
  target.fd = UniqueFd(sys::OpenAt(folder.fd.Get(), name, O_RDWR | O_NONBLOCK));
  if (!target.fd.Valid()) {
    if (errno == ENOENT || errno == ELOOP) return status::kFileChanged;
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) return status::kReadOnly;
    return Because(status::kWriteFailed);
  }
  if (sys::Fstat(target.fd.Get(), target.info) != 0) return Because(status::kWriteFailed);
  if (!S_ISREG(target.info.st_mode) || !Unchanged(target.info, asRead)) return status::kFileChanged;
  return std::nullopt;
}

std::uint64_t GrowthOf(const Target& target, std::uint64_t newSize) {
  const auto oldSize = static_cast<std::uint64_t>(target.info.st_size);
  return newSize > oldSize ? newSize - oldSize : 0;
}

// Room beside the file for `need` more bytes.
bool RoomFor(const Target& target, std::uint64_t need) {
  struct statvfs info {};
  if (sys::Fstatvfs(target.fd.Get(), info) != 0) return false;
  return WorkSpaceFits(static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize, 1, need);
}

// Takes the room for a longer text now, where the file system can, so
// that the overwrite cannot run out of it halfway.
bool ReserveGrowth(const Target& target, std::uint64_t newSize) {
  const std::uint64_t growth = GrowthOf(target, newSize);
  if (growth == 0 || sys::Reserve(target.fd.Get(), target.info.st_size, static_cast<off_t>(growth)) == 0) return true;
  return errno != ENOSPC && errno != EDQUOT;
}

bool RestoreFromBackup(const Target& target, int backupFd) {
  return OverwriteFrom(target.fd.Get(), backupFd, static_cast<std::uint64_t>(target.info.st_size), &target.info.st_mtim);
}

// A regular file that this run wrote as a backup, or the work file itself.
bool BackupNameTaken(const RunContext& run, const std::string& backupName) {
  struct stat existing {};
  if (sys::FstatAt(run.folder.fd.Get(), backupName, existing) != 0) return false;
  return SameFile(existing, run.work.Info()) ||
         std::find(run.backups.begin(), run.backups.end(), KeyOf(existing)) != run.backups.end();
}

CommitRecord RecordOf(const RunContext& run, const std::string& name, const Target& target) {
  CommitRecord record;
  record.folder = run.folder.absolute;
  record.name = name;
  record.device = target.info.st_dev;
  record.inode = target.info.st_ino;
  record.oldSize = static_cast<std::uint64_t>(target.info.st_size);
  return record;
}

void Overwriting(CommitRecord& record, const Measured& m) {
  record.phase = CommitRecord::Phase::kOverwrite;
  record.newSize = m.newSize;
  record.newSum = m.newSum;
}

// Empties the work file once the commit is done with it, when it held the
// new text.
struct WorkFileUse {
  const WorkFile& work;
  bool used;
  ~WorkFileUse() {
    if (used) work.Empty();
  }
};

// Backup first; the file is then rewritten in place from it.
Committed WithBackup(RunContext& run, const std::string& name, const OpenedFile& input, const Target& target,
                     BlockReader& reader, FileProgress& progress) {
  const int folderFd = run.folder.fd.Get();
  const std::string backupName = MakeBackupName(name);
  if (BackupNameTaken(run, backupName)) return Skip(status::kBackupInUse);
  if (!RoomFor(target, static_cast<std::uint64_t>(target.info.st_size))) return Skip(status::kNoSpaceForChanges);
  PendingBackup backup(folderFd, backupName);
  if (!backup.Acceptable(target.info)) return Skip(status::kBackupFailed);

  CommitRecord record = RecordOf(run, name, target);
  record.backup = backupName;
  record.hidden = backup.HiddenName();
  JournalEntry entry(run.journal, folderFd, name);
  if (!entry.Note(record)) return Skip(RecordFailed(entry));
  if (!backup.Write(target.fd.Get(), target.info)) return Skip(Because(status::kBackupFailed));
  record.hiddenCopy = backup.Key();
  if (!entry.Note(record)) return Skip(RecordFailed(entry));
  // Where the backup shares the file's blocks, overwriting the file in
  // place would copy each of them: the new text goes to the work file
  // instead and then takes the file's blocks' place. Elsewhere it is only
  // measured now, while the backup goes out to the disk.
  const bool viaWorkFile = backup.Shared();
  const WorkFileUse use{run.work, viaWorkFile};
  Measured m;
  if (viaWorkFile) {
    m = WriteNewText(run, input.fd.Get(), reader, progress, run.work.Fd());
  } else if (!MeasureNewText(run, input.fd.Get(), reader, progress, m)) {
    RaiseErrno(errno);
  }
  if (m.hits == 0) return {outcome::NoHits()};
  if (!RoomFor(target, GrowthOf(target, m.newSize)) || !ReserveGrowth(target, m.newSize)) {
    return Skip(status::kNoSpaceForChanges);
  }
  // The record of the overwrite goes first, so that the flushes of the
  // backup and of its name make it durable too where they can.
  record.oldSum = m.oldSum;
  Overwriting(record, m);
  const auto untouched = [&](std::string_view step) {
    const std::string_view why = Because(step);
    entry.Close();
    return Skip(why);
  };
  if (!entry.WriteAhead(record, backup.Fd(), target.fd.Get())) return untouched(status::kWriteFailed);
  if (!backup.Flush()) return untouched(status::kBackupFailed);
  if (!entry.Landed()) return untouched(status::kWriteFailed);
  if (!backup.Place()) return untouched(status::kBackupFailed);
  run.backups.push_back(backup.Key());
  const bool written = viaWorkFile ? CopyContents(run.work.Fd(), target.fd.Get())
                                   : RewriteInPlace(run, backup.Fd(), reader, progress, target.fd.Get(), m.newSize);
  std::uint64_t found = 0;
  const Landing landing = written ? Landed(target.fd.Get(), record.oldSize, m.newSize, found) : Landing::kFailed;
  if (landing == Landing::kChanged) {
    if (WholeTextKeepingAppended(target.fd.Get(), backup.Fd(), record.oldSize, std::max(record.oldSize, m.newSize),
                                 found)) {
      entry.Close();
      return Skip(status::kChangedMeanwhile);
    }
    entry.Leave();
    return {outcome::TextElsewhere(std::string(status::kOldTextInBackup))};
  }
  if (landing == Landing::kFailed) {
    if (RestoreFromBackup(target, backup.Fd())) {
      entry.Close();
      return Skip(status::kRestored);
    }
    entry.Leave();
    return {outcome::TextElsewhere(std::string(status::kOldTextInBackup))};
  }
  entry.Close();
  return {outcome::Committed(), m.hits};
}

// The new text into a kept copy first; the file is then overwritten from it.
Committed WithoutBackup(RunContext& run, const std::string& name, const OpenedFile& input, const Target& target,
                        BlockReader& reader, FileProgress& progress) {
  KeptCopy kept(run.work);
  CommitRecord record = RecordOf(run, name, target);
  JournalEntry entry(run.journal, run.folder.fd.Get(), name);
  if (!kept.Create()) RaiseErrno(errno);
  const auto noted = [&] {
    record.keptFolder = run.work.Directory().absolute;
    record.kept = kept.Name();
    record.keptCopy = kept.Key();
    return entry.Note(record);
  };
  if (!noted()) return Skip(RecordFailed(entry));
  const Measured m = WriteNewText(run, input.fd.Get(), reader, progress, kept.Fd());
  if (m.hits == 0) return {outcome::NoHits()};
  if (!RoomFor(target, GrowthOf(target, m.newSize)) || !ReserveGrowth(target, m.newSize)) {
    return Skip(status::kNoSpaceForChanges);
  }
  // A whole copy gets its name; the record says which name first.
  for (int tries = 0; !kept.Named(); ++tries) {
    if (kept.TakeName()) break;
    if (errno != EEXIST || tries == 2 || kept.ChooseName().empty() || !noted()) {
      return Skip(RecordFailed(entry));
    }
  }
  record.oldSum = m.oldSum;
  Overwriting(record, m);
  if (!entry.WriteAhead(record, kept.Fd(), target.fd.Get()) || !kept.Flush() || !entry.Landed() || !kept.FlushName()) {
    const std::string_view why = Because(status::kWriteFailed);
    entry.Close();
    return Skip(why);
  }
  kept.Keep();
  std::uint64_t found = 0;
  const Landing landing = CopyContents(kept.Fd(), target.fd.Get())
                              ? Landed(target.fd.Get(), record.oldSize, m.newSize, found)
                              : Landing::kFailed;
  if (landing == Landing::kChanged &&
      WholeTextKeepingAppended(target.fd.Get(), kept.Fd(), m.newSize, std::max(record.oldSize, m.newSize), found)) {
    kept.Drop();
    entry.Close();
    return Skip(status::kChangedMeanwhile);
  }
  if (landing != Landing::kWhole) {
    entry.Leave();
    return {outcome::TextElsewhere(std::string(status::kNewTextKeptIn) + kept.Name())};
  }
  // The copy goes first: a record without its copy still tells a later run
  // what to look for.
  kept.Drop();
  entry.Close();
  return {outcome::Committed(), m.hits};
}

}  // namespace

bool WorkSpaceFits(std::uint64_t freeBytes, int k, std::uint64_t size) {
  const double freeK = static_cast<double>(freeBytes) / 1000.0;
  const double needK = k * (static_cast<double>(size) / 1000.0);
  return freeK - needK >= kThreshold;
}

int WorkSpaceAvailable(const Folder& folder, const std::string& name, bool makeBackups) {
  const int k = makeBackups ? 2 : 1;
  return WorkSpaceFits(DiskFreeBytes(), k, TotalFileSize(name, folder.fd.Get())) ? common::kTrue : common::kFalse;
}

std::string MakeBackupName(const std::string& fullName) {
  const std::size_t slash = fullName.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = fullName.find_last_of('.');
  // A dot that begins the name starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  return (hasExtension ? fullName.substr(0, dot) : fullName) + ".BAK";
}

Committed CommitChanges(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                        FileProgress& progress) {
  progress.Writing();
  Target target;
  if (const auto problem = OpenTarget(run.folder, name, input.info, target)) return Skip(*problem);
  return run.makeBackups ? WithBackup(run, name, input, target, reader, progress)
                         : WithoutBackup(run, name, input, target, reader, progress);
}

}  // namespace engine
