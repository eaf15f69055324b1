#include "engine/recovery/recovery.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "engine/commit/backup_commit.h"
#include "engine/commit/commit_passes.h"
#include "engine/commit/pending_backup.h"
#include "engine/commit/work_file.h"
#include "engine/files/file_copy.h"
#include "engine/files/run_time_error.h"
#include "engine/journal/commit_journal.h"
#include "engine/recovery/file_recovery.h"
#include "engine/scan/block_reader.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

enum class Resolution { kWhole, kRestored, kCompleted, kBusy, kUnresolved };

bool Absolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// One name in its folder, not a path.
bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The names a commit of this program gives a file's copies, and no others:
// a record that names anything else is not one of ours.
bool NamesOwnCopies(const CommitRecord& r) {
  if (!Absolute(r.folder) || !PlainName(r.name)) return false;
  if (!r.backup.empty() && (!r.kept.empty() || r.backup != MakeBackupName(r.name))) return false;
  if (!r.hidden.empty() && (r.backup.empty() || r.hidden != HiddenNameOf(r.backup))) return false;
  if (r.kept.empty() != r.keptFolder.empty()) return false;
  return r.kept.empty() || (Absolute(r.keptFolder) && IsKeptCopyName(r.kept));
}

// A copy that the commit made itself: the user's own plain file, with no
// other name, and the very file the record names.
bool OwnCopy(const struct stat& info, const FileKey& copy) {
  return copy.inode != 0 && KeyOf(info) == copy && IsSoleOwnFile(info);
}

UniqueFd OpenAbsoluteFolder(const std::string& path) {
  return UniqueFd(path.empty() ? -1 : sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
}

UniqueFd OpenOwnCopy(int at, const std::string& name, const FileKey& copy) {
  UniqueFd fd(at < 0 ? -1 : sys::OpenAt(at, name, O_RDONLY | O_NONBLOCK));
  struct stat info {};
  if (fd.Valid() && (sys::Fstat(fd.Get(), info) != 0 || !OwnCopy(info, copy))) fd.Reset();
  return fd;
}

// A later run may have made another copy under the same name: only the one
// the record names goes.
void RemoveCopy(int at, const std::string& name, const FileKey& copy) {
  struct stat info {};
  if (name.empty() || sys::FstatAt(at, name, info) != 0) return;
  if (OwnCopy(info, copy)) sys::UnlinkAt(at, name);
}

void RemoveLeftovers(const CommitRecord& r, int folderFd) {
  RemoveCopy(folderFd, r.hidden, r.hiddenCopy);
  const UniqueFd keptFolder = OpenAbsoluteFolder(r.keptFolder);
  if (keptFolder.Valid()) RemoveCopy(keptFolder.Get(), r.kept, r.keptCopy);
}

// `foundIn`: the folder a record was found in, which it must name.
Resolution Resolve(const CommitRecord& r, bool fileLocked, const struct stat* foundIn = nullptr) {
  if (!NamesOwnCopies(r)) return Resolution::kUnresolved;
  const UniqueFd folder = OpenAbsoluteFolder(r.folder);
  struct stat folderInfo {};
  if (folder.Valid() && sys::Fstat(folder.Get(), folderInfo) != 0) return Resolution::kUnresolved;
  if (foundIn && (!folder.Valid() || !SameFile(folderInfo, *foundIn))) return Resolution::kUnresolved;
  if (r.phase == CommitRecord::Phase::kPrepare) {
    // Killed before the file was touched: only its copies are left over.
    if (folder.Valid()) RemoveLeftovers(r, folder.Get());
    return Resolution::kWhole;
  }
  if (!folder.Valid()) return Resolution::kUnresolved;
  const UniqueFd file(sys::OpenAt(folder.Get(), r.name, O_RDWR | O_NONBLOCK));
  struct stat info {};
  if (!file.Valid() || sys::Fstat(file.Get(), info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != r.device ||
      info.st_ino != r.inode) {
    return Resolution::kUnresolved;
  }
  if (!fileLocked && sys::LockExclusive(file.Get()) != 0) {
    return errno == EWOULDBLOCK ? Resolution::kBusy : Resolution::kUnresolved;
  }
  Resolution resolution = Resolution::kUnresolved;
  if (FileHolds(file.Get(), r.newSize, r.newSum) || FileHolds(file.Get(), r.oldSize, r.oldSum)) {
    resolution = Resolution::kWhole;
  } else if (!r.backup.empty()) {
    // The backup is the copy the record names by its file.
    const UniqueFd backup = OpenOwnCopy(folder.Get(), r.backup, r.hiddenCopy);
    struct stat old {};
    if (backup.Valid() && sys::Fstat(backup.Get(), old) == 0 && FileHolds(backup.Get(), r.oldSize, r.oldSum) &&
        OverwriteFrom(file.Get(), backup.Get(), r.oldSize, &old.st_mtim)) {
      resolution = Resolution::kRestored;
    }
  } else {
    const UniqueFd keptFolder = OpenAbsoluteFolder(r.keptFolder);
    const UniqueFd kept = OpenOwnCopy(keptFolder.Get(), r.kept, r.keptCopy);
    if (kept.Valid() && FileHolds(kept.Get(), r.newSize, r.newSum) &&
        OverwriteFrom(file.Get(), kept.Get(), r.newSize)) {
      resolution = Resolution::kCompleted;
    }
  }
  if (resolution == Resolution::kUnresolved) return resolution;
  // A whole text again: the mark the commit left on the file goes.
  sys::RemoveAttribute(file.Get(), kMarkAttribute);
  RemoveLeftovers(r, folder.Get());
  return resolution;
}

std::string PathOf(const CommitRecord& r) { return r.folder == "/" ? "/" + r.name : r.folder + "/" + r.name; }

struct DirCloser {
  void operator()(DIR* dir) const { sys::CloseDirectory(dir); }
};

// Calls visit(fd, name) for each journal in the state directory but `own`;
// `fd` is invalid for one that cannot be opened or is not the user's own.
void ForEachJournal(int stateFd, const std::string& own, const std::function<void(int, const std::string&)>& visit) {
  const std::unique_ptr<DIR, DirCloser> dir(sys::OpenDirectory(stateFd, "."));
  if (!dir) return;
  while (const dirent* entry = sys::ReadDirectory(dir.get())) {
    const std::string name = entry->d_name;
    if (!IsJournalName(name) || name == own) continue;
    const UniqueFd journal = OpenOwnJournal(stateFd, name);
    visit(journal.Get(), name);
  }
}

// What became of one open record a journal held.
struct Resolved {
  std::string path;  // of its file
  Resolution resolution;
  bool Done() const { return resolution != Resolution::kBusy && resolution != Resolution::kUnresolved; }
};

struct JournalRead {
  bool read = false;       // false: left as it is, unread
  bool allClosed = false;  // no record in it stays open
  std::vector<Resolved> resolved;
};

// Resolves the open records of one journal that `pick` chooses. A journal
// that cannot be read, or holds something other than records from its
// start, is not read.
JournalRead ResolveJournal(int fd, const std::function<bool(const CommitRecord&)>& pick, bool fileLocked,
                           const struct stat* foundIn = nullptr) {
  std::string bytes;
  if (fd < 0 || !ReadJournal(fd, bytes)) return {};
  std::size_t readTo = 0;
  const std::vector<StoredRecord> records = DecodeRecords(bytes, &readTo);
  if (readTo == 0 && bytes.find_first_not_of('\0') != std::string::npos) return {};
  JournalRead journal{true, true, {}};
  for (const StoredRecord& stored : records) {
    if (!stored.open) continue;
    if (!pick(stored.record)) {
      journal.allClosed = false;
      continue;
    }
    journal.resolved.push_back({PathOf(stored.record), Resolve(stored.record, fileLocked, foundIn)});
    const Resolved& one = journal.resolved.back();
    if (one.Done()) CloseRecordAt(fd, stored.offset);
    journal.allClosed = journal.allClosed && one.Done();
  }
  return journal;
}

// What the records of a journal say of the file they name, after what
// others said: one left open keeps the file from being handled.
RecordCheck CheckAfter(RecordCheck before, const JournalRead& journal) {
  for (const Resolved& one : journal.resolved) {
    if (before != RecordCheck::kUnresolved) before = one.Done() ? RecordCheck::kHealed : RecordCheck::kUnresolved;
  }
  return before;
}

// The record a commit left on the file itself, found whatever the state
// directory. Only a file that no one but the user may write can carry a
// mark the user's own run set.
RecordCheck ResolveMark(const std::string& mark, const std::string& name, const struct stat& file,
                        const struct stat& folder) {
  if (file.st_uid != ::geteuid() || (file.st_mode & 022) != 0) return RecordCheck::kUnresolved;
  const std::vector<StoredRecord> records = DecodeRecords(mark);
  if (records.size() != 1 || !records[0].open) return RecordCheck::kUnresolved;
  const CommitRecord& r = records[0].record;
  if (r.phase != CommitRecord::Phase::kOverwrite || r.name != name || r.device != file.st_dev ||
      r.inode != file.st_ino) {
    return RecordCheck::kUnresolved;
  }
  const Resolution resolution = Resolve(r, true, &folder);
  if (resolution == Resolution::kUnresolved || resolution == Resolution::kBusy) return RecordCheck::kUnresolved;
  return RecordCheck::kHealed;
}

}  // namespace

RecoveryReport RecoverInterruptedCommits() {
  RecoveryReport report;
  report.recordsFolder = StateDirectoryPath();
  const UniqueFd state = OpenStateDirectory(false);
  if (!state.Valid()) return report;
  ForEachJournal(state.Get(), "", [&](int fd, const std::string& name) {
    // A run that still lives holds its journal locked.
    if (fd >= 0 && sys::LockExclusive(fd) != 0) return;
    const auto every = [](const CommitRecord&) { return true; };
    const JournalRead journal = ResolveJournal(fd, every, false);
    for (const Resolved& one : journal.resolved) {
      if (one.resolution == Resolution::kRestored) report.restored.push_back(one.path);
      if (one.resolution == Resolution::kCompleted) report.completed.push_back(one.path);
      if (one.resolution == Resolution::kUnresolved) report.unresolved.push_back(one.path);
    }
    if (!journal.read) report.unread.push_back(report.recordsFolder + "/" + name);
    if (journal.read && journal.allClosed) sys::UnlinkAt(state.Get(), name);
  });
  return report;
}

RecordCheck ResolveRecordsOf(const Folder& folder, const std::string& name, const OpenedFile& file,
                             const CommitJournal& own) {
  RecordCheck check = RecordCheck::kNone;
  // The folder, which a record beside the file or on it must name.
  struct stat here {};
  const auto folderKnown = [&] { return sys::Fstat(folder.fd.Get(), here) == 0; };
  const auto names = [&](const CommitRecord& r) { return r.device == file.info.st_dev && r.inode == file.info.st_ino; };
  const std::string beside = BesideJournalName(name);
  struct stat info {};
  if (sys::FstatAt(folder.fd.Get(), beside, info) == 0) {
    // A record beside the file that another user could have written is
    // never acted on, and the file is left as it is.
    const UniqueFd journal = OpenOwnJournal(folder.fd.Get(), beside);
    if (!folderKnown()) return RecordCheck::kUnresolved;
    const JournalRead read = ResolveJournal(journal.Get(), names, true, &here);
    if (!read.read) return RecordCheck::kUnresolved;
    check = CheckAfter(check, read);
    if (read.allClosed) sys::UnlinkAt(folder.fd.Get(), beside);
  }
  int stateFd = own.StateFd();
  UniqueFd reopened;
  if (stateFd < 0) {
    // A run whose own journal went beside its files still reads the others'.
    reopened = OpenStateDirectory(false);
    stateFd = reopened.Get();
  }
  if (stateFd >= 0) {
    ForEachJournal(stateFd, own.OwnName(),
                   [&](int fd, const std::string&) { check = CheckAfter(check, ResolveJournal(fd, names, true)); });
  }
  if (check == RecordCheck::kUnresolved) return check;
  std::string mark;
  if (sys::GetAttribute(file.fd.Get(), kMarkAttribute, mark, kMostJournal) == 0) {
    return folderKnown() ? ResolveMark(mark, name, file.info, here) : RecordCheck::kUnresolved;
  }
  // A mark too long to be one of ours.
  if (errno == ERANGE) return RecordCheck::kUnresolved;
  if (errno != ENODATA && !sys::WithoutAttributes(errno)) RaiseErrno(errno);
  return check;
}

}  // namespace engine
