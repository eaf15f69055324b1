#include "engine/backup_commit.h"

#include <limits.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>

#include "common/vocabulary.h"
#include "engine/engine_state.h"
#include "engine/file_copy.h"
#include "engine/file_services.h"
#include "engine/process_file.h"
#include "engine/run_time_error.h"

namespace engine {
namespace {

// The single-precision value nearest to 0.005, widened.
constexpr double kThreshold = static_cast<double>(0.005f);

bool Unchanged(const struct stat& now, const struct stat& before) {
  return SameFile(now, before) && now.st_size == before.st_size && now.st_mtim.tv_sec == before.st_mtim.tv_sec &&
         now.st_mtim.tv_nsec == before.st_mtim.tv_nsec;
}

detail::FileKey KeyOf(const struct stat& info) { return {info.st_dev, info.st_ino}; }

struct Target {
  UniqueFd fd;
  struct stat info {};
};

// Opens the file to overwrite, only if it is still the one that was read.
std::optional<std::string_view> OpenTarget(const std::string& fullName, const struct stat& asRead, Target& target) {
  struct stat now {};
  if (sys::Lstat(fullName, now) != 0)
    return errno == ENOENT || errno == ENOTDIR ? status::kFileChanged : status::kWriteFailed;
  if (!S_ISREG(now.st_mode) || !Unchanged(now, asRead)) return status::kFileChanged;
  if (IsReadOnly(now)) return status::kReadOnly;
  target.fd = UniqueFd(sys::Open(fullName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!target.fd.Valid()) {
    if (errno == ENOENT || errno == ELOOP) return status::kFileChanged;
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) return status::kReadOnly;
    return status::kWriteFailed;
  }
  if (sys::Fstat(target.fd.Get(), target.info) != 0) return status::kWriteFailed;
  if (!S_ISREG(target.info.st_mode) || !Unchanged(target.info, asRead)) return status::kFileChanged;
  return std::nullopt;
}

off_t GrowthOf(const Target& target, off_t newSize) { return std::max<off_t>(newSize - target.info.st_size, 0); }

// Room beside the file for its backup and for a new text that is longer
// than the old one.
bool RoomForChanges(const Target& target, off_t newSize, bool makeBackups) {
  const auto oldSize = static_cast<std::uint64_t>(target.info.st_size);
  const std::uint64_t need = (makeBackups ? oldSize : 0) + static_cast<std::uint64_t>(GrowthOf(target, newSize));
  struct statvfs info {};
  if (sys::Fstatvfs(target.fd.Get(), info) != 0) return false;
  return WorkSpaceFits(static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize, 1, need);
}

// Takes the room for the growth now, where the file system can, so that
// the overwrite cannot run out of it halfway.
bool ReserveGrowth(const Target& target, off_t newSize) {
  const off_t growth = GrowthOf(target, newSize);
  if (growth == 0 || sys::Reserve(target.fd.Get(), target.info.st_size, growth) == 0) return true;
  return errno != ENOSPC && errno != EDQUOT;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A new or renamed directory entry is only durable once its directory is.
bool SyncDirectoryOf(const std::string& path) {
  const UniqueFd dir(sys::Open(DirectoryOf(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.Valid() && sys::Fsync(dir.Get()) == 0;
}

// A backup is written under a hidden name beside its own and takes its
// name only once it is complete and flushed, so that whatever happens on
// the way the backup name holds the earlier backup or the complete new
// one. A hidden copy that is given up is removed.
class PendingBackup {
 public:
  explicit PendingBackup(std::string name) : name_(std::move(name)) {}
  ~PendingBackup() {
    if (!hidden_.empty()) sys::Unlink(hidden_);
  }
  PendingBackup(const PendingBackup&) = delete;
  PendingBackup& operator=(const PendingBackup&) = delete;

  // Copies the open file; an existing backup name that is no plain file
  // one may write, or that is the file itself, is refused.
  bool Write(int sourceFd, const struct stat& source) {
    struct stat existing {};
    if (sys::Lstat(name_, existing) == 0 &&
        (!S_ISREG(existing.st_mode) || IsReadOnly(existing) || SameFile(existing, source))) {
      return false;
    }
    constexpr int kMostTries = 99;
    for (int n = 1; n <= kMostTries && !fd_.Valid(); ++n) {
      const std::string hidden = HiddenName(n);
      constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
      fd_ = UniqueFd(sys::Open(hidden, kFlags, 0600));
      if (fd_.Valid()) hidden_ = hidden;
      if (!fd_.Valid() && errno != EEXIST) return false;
    }
    return fd_.Valid() && CopyInto(sourceFd, source, fd_.Get());
  }

  // Flushes the copy and gives it the backup's name.
  bool Place() {
    struct stat made {};
    if (sys::Fsync(fd_.Get()) != 0 || sys::Fstat(fd_.Get(), made) != 0 || sys::Rename(hidden_, name_) != 0) {
      return false;
    }
    hidden_.clear();
    key_ = KeyOf(made);
    return true;
  }

  int Fd() const { return fd_.Get(); }
  detail::FileKey Key() const { return key_; }

 private:
  // ".NAME.new", ".NAME.new2", ...: the name cut where it would pass the
  // longest name a directory entry may have.
  std::string HiddenName(int n) const {
    const std::size_t start = name_.find_last_of('/') + 1;  // 0 without a directory
    const std::string suffix = ".new" + (n > 1 ? std::to_string(n) : "");
    return name_.substr(0, start) + "." + name_.substr(start, NAME_MAX - 1 - suffix.size()) + suffix;
  }

  std::string name_;
  std::string hidden_;
  UniqueFd fd_;
  detail::FileKey key_;
};

// A regular file that this run wrote as a backup, or the work file itself.
bool BackupNameTaken(const std::string& backupName, const struct stat& work) {
  struct stat existing {};
  if (sys::Lstat(backupName, existing) != 0) return false;
  const auto& made = detail::S().runBackups;
  return SameFile(existing, work) || std::find(made.begin(), made.end(), KeyOf(existing)) != made.end();
}

bool Overwrite(int targetFd, int fromFd, off_t size) {
  return CopyContents(fromFd, targetFd) && sys::Ftruncate(targetFd, size) == 0 && sys::Fsync(targetFd) == 0;
}

bool Restore(const Target& target, int backupFd) {
  const timespec times[2] = {{0, UTIME_OMIT}, target.info.st_mtim};
  return CopyContents(backupFd, target.fd.Get()) && sys::Ftruncate(target.fd.Get(), target.info.st_size) == 0 &&
         sys::Futimens(target.fd.Get(), times) == 0 && sys::Fsync(target.fd.Get()) == 0;
}

// Gives the work file a name that no later file or run writes: its last
// three characters "BAK" keep it out of every run, and without the dot
// before them it is no file's backup name.
std::optional<std::string> KeepWorkFile() {
  constexpr int kMostKept = 9999;
  for (int n = 1; n <= kMostKept; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "TEMP%04d.NEWBAK", n);
    if (sys::RenameNoReplace(std::string(kWorkFileName), name) == 0) return name;
    if (errno != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

bool WorkSpaceFits(std::uint64_t freeBytes, int k, std::uint64_t size) {
  const double freeK = static_cast<double>(freeBytes) / 1000.0;
  const double needK = k * (static_cast<double>(size) / 1000.0);
  return freeK - needK >= kThreshold;
}

int WorkSpaceAvailable(const std::string& fullName, int makeBackups) {
  const int k = makeBackups != common::kFalse ? 2 : 1;
  return WorkSpaceFits(DiskFreeBytes(), k, TotalFileSize(fullName)) ? common::kTrue : common::kFalse;
}

std::string MakeBackupName(const std::string& fullName) {
  const std::size_t slash = fullName.find_last_of('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = fullName.find_last_of('.');
  // A dot that begins the name starts a hidden name, not an extension.
  const bool hasExtension = dot != std::string::npos && dot > nameStart;
  return (hasExtension ? fullName.substr(0, dot) : fullName) + ".BAK";
}

CommitOutcome CommitChanges(const std::string& fullName, StatusPosition at, bool makeBackups, const struct stat& asRead,
                            int workFd) {
  const std::string backupName = MakeBackupName(fullName);
  ShowStatus(at, status::kWritingChanges, status::kWritingAttr);
  std::string workName(kWorkFileName);
  const auto finish = [&](CommitOutcome outcome, std::string_view why) {
    ShowStatus(at, why, status::kWarningAttr);
    if (outcome != CommitOutcome::WorkFileKept && sys::Unlink(workName) != 0) RaiseErrno(errno);
    return outcome;
  };
  const auto skip = [&](std::string_view why) { return finish(CommitOutcome::Skipped, why); };

  Target target;
  if (const auto problem = OpenTarget(fullName, asRead, target)) return skip(*problem);
  struct stat work {};
  if (sys::Fstat(workFd, work) != 0) return skip(status::kWriteFailed);
  if (makeBackups && BackupNameTaken(backupName, work)) return skip(status::kBackupInUse);
  if (!RoomForChanges(target, work.st_size, makeBackups)) return skip(status::kNoSpaceForChanges);

  // The work file and the backup reach stable storage before the file is
  // touched. Both are already on their way to the disk, so the flushes
  // come after the copy: one can then cover both.
  PendingBackup backup(backupName);
  if (makeBackups && !backup.Write(target.fd.Get(), target.info)) return skip(status::kBackupFailed);
  if (sys::Fsync(workFd) != 0) return skip(status::kWriteFailed);
  if (makeBackups && !backup.Place()) return skip(status::kBackupFailed);
  if (!ReserveGrowth(target, work.st_size)) return skip(status::kNoSpaceForChanges);

  // While the file is rewritten the work file may be the only whole copy
  // of its new text: it leaves the shared name first, so that no later
  // file or run truncates it, and that name must survive a power cut.
  const std::optional<std::string> kept = KeepWorkFile();
  if (!kept) return skip(status::kWriteFailed);
  workName = *kept;
  // One flush covers the backup's new name too when it shares the directory.
  const std::string_view notDurable = makeBackups ? status::kBackupFailed : status::kWriteFailed;
  if (makeBackups && DirectoryOf(backupName) != DirectoryOf(workName) && !SyncDirectoryOf(backupName)) {
    return skip(notDurable);
  }
  if (!SyncDirectoryOf(workName)) return skip(notDurable);
  if (makeBackups) detail::S().runBackups.push_back(backup.Key());

  if (!Overwrite(target.fd.Get(), workFd, work.st_size)) {
    if (!makeBackups) return finish(CommitOutcome::WorkFileKept, std::string(status::kNewTextKeptIn) + workName);
    if (Restore(target, backup.Fd())) return skip(status::kRestored);
    return finish(CommitOutcome::WorkFileKept, status::kOldTextInBackup);
  }
  ShowStatus(at, status::kWritingErased, status::kWritingAttr);
  ShowStatus(at, status::kCheckMark, status::kDoneAttr);
  if (sys::Unlink(workName) != 0) RaiseErrno(errno);
  return CommitOutcome::Committed;
}

}  // namespace engine
