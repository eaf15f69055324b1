#include "engine/recovery/recovery.h"

#include <dirent.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/commit/commit_passes.h"
#include "engine/files/file_copy.h"
#include "engine/files/folder.h"
#include "engine/files/own_files.h"
#include "engine/files/run_time_error.h"
#include "engine/journal/commit_journal.h"
#include "engine/recovery/file_recovery.h"
#include "engine/recovery/recorded_numbers.h"
#include "engine/recovery/tear_check.h"
#include "engine/scan/block_reader.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

enum class Resolution {
  kWhole,
  kRestored,
  kCompleted,
  kBusy,
  kUnresolved,  // its copy gone or changed, or the record not one of ours
  kChanged,     // the file was changed since its commit, or another file took its name
  kGone,        // its file or folder is gone
};

// Whether a record may have been written by anyone who can write the file
// that carries it, not by the user's own runs alone.
enum class Author { kOwnRun, kAnyWriter };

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
  if (!r.backup.empty() && !IsBackupNameOf(r.backup, r.name)) return false;
  if (!r.hidden.empty() && (r.backup.empty() || !IsHiddenNameOf(r.hidden, r.backup))) return false;
  if (r.kept.empty() != r.keptFolder.empty()) return false;
  return r.kept.empty() || (Absolute(r.keptFolder) && IsKeptCopyName(r.kept));
}

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

// An undo's record names both a backup and a kept copy: the file gets the
// backup's text, kept whole in the copy, and the backup takes the file's.
bool IsUndo(const CommitRecord& r) { return !r.backup.empty() && !r.kept.empty(); }

// A whole text a copy must hold; none for a copy still being made.
struct WholeText {
  std::uint64_t size, sum;
};

// A copy that the commit made itself: the user's own plain file with no
// other name, and the very file the record names; where the disk may have
// numbered it anew, its place and its whole text tell it instead.
OpenFileCheck OwnCopy(const FileKey& copy, const RecordedNumbers& numbers, const WholeText* whole) {
  return [&copy, &numbers, whole](int fd, const struct stat& info) {
    if (!IsSoleOwnFile(info)) return false;
    if (numbers.Names(copy, info)) return true;
    return whole && numbers.MayBeRenumbered(copy) && FileHolds(fd, whole->size, whole->sum);
  };
}

// The copy, open, only if it is proven the record's and holds its text.
UniqueFd OpenOwnCopy(int at, const std::string& name, const FileKey& copy, const RecordedNumbers& numbers,
                     const WholeText& whole) {
  if (at < 0) return {};
  const OpenFileCheck own = OwnCopy(copy, numbers, &whole);
  return OpenIf(at, name, O_RDONLY | O_NONBLOCK, [&](int fd, const struct stat& info) {
    return own(fd, info) && FileHolds(fd, whole.size, whole.sum);
  });
}

// A later run may have made another copy under the same name: only the one
// the record names goes, durably, before the record is closed: a copy
// that outlived its record would be named by none.
void RemoveCopy(int at, const std::string& name, const FileKey& copy, const RecordedNumbers& numbers,
                const WholeText* whole) {
  if (name.empty()) return;
  const UniqueFd fd = OpenIf(at, name, O_RDONLY | O_NONBLOCK, OwnCopy(copy, numbers, whole));
  if (fd.Valid() && sys::UnlinkAt(at, name) == 0) sys::Fsync(at);
}

// A copy outside the file's own folder is removed only on a record of the
// user's own runs: it may be another commit's.
void RemoveLeftovers(const CommitRecord& r, int folderFd, const RecordedNumbers& numbers, Author author) {
  RemoveCopy(folderFd, r.hidden, r.hiddenCopy, numbers, nullptr);
  if (author != Author::kOwnRun) return;
  const UniqueFd keptFolder = OpenAbsoluteFolder(r.keptFolder);
  const WholeText fresh{r.newSize, r.newSum};
  const bool whole = r.phase == CommitRecord::Phase::kOverwrite;
  if (keptFolder.Valid()) RemoveCopy(keptFolder.Get(), r.kept, r.keptCopy, numbers, whole ? &fresh : nullptr);
}

// Gives the file its whole new text from the kept copy, when the copy is
// proven the record's and the file is what the interrupted overwrite left;
// `oldFd` holds the old text where it is kept, else -1.
Resolution CompleteFromKept(const CommitRecord& r, int fileFd, const RecordedNumbers& numbers, int oldFd,
                            bool judged) {
  const UniqueFd keptFolder = OpenAbsoluteFolder(r.keptFolder);
  const UniqueFd kept = OpenOwnCopy(keptFolder.Get(), r.kept, r.keptCopy, numbers, {r.newSize, r.newSum});
  if (!kept.Valid()) return Resolution::kUnresolved;
  if (judged && !IsInterruptedOverwrite(fileFd, r, oldFd, kept.Get())) return Resolution::kChanged;
  return OverwriteFrom(fileFd, kept.Get(), r.newSize) ? Resolution::kCompleted : Resolution::kUnresolved;
}

// Before an undo's backup took the file's text, the backup holds the
// text the file was to get. A power cut can take the backup's name with
// that copy when the copy's link was not yet on the disk: the backup then
// gets its text back from the kept copy, under its hidden name first,
// flushed, then under its own where that is still free. False when the
// backup holds anything else.
bool BackupKeepsItsText(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers) {
  struct stat found {};
  if (sys::FstatAt(folderFd, r.backup, found) == 0) {
    const UniqueFd backup = OpenIf(folderFd, r.backup, O_RDONLY | O_NONBLOCK,
                                   [](int, const struct stat& info) { return S_ISREG(info.st_mode); });
    return backup.Valid() && FileHolds(backup.Get(), r.newSize, r.newSum);
  }
  if (!Missing(errno)) return false;
  const UniqueFd keptFolder = OpenAbsoluteFolder(r.keptFolder);
  const UniqueFd kept = OpenOwnCopy(keptFolder.Get(), r.kept, r.keptCopy, numbers, {r.newSize, r.newSum});
  struct stat file {};
  // A copy that a cut start left under the hidden name is of no more use.
  if (!kept.Valid() || sys::Fstat(fileFd, file) != 0 || !RemoveNameIf(folderFd, r.hidden, IsSoleOwnFile)) return false;
  const UniqueFd copy(sys::OpenAt(folderFd, r.hidden, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, kOwnerOnly));
  if (!copy.Valid()) return false;
  if (!SetModeWherePossible(copy.Get(), file.st_mode & 0777) || !CopyContents(kept.Get(), copy.Get()) ||
      sys::Fsync(copy.Get()) != 0 || sys::RenameNoReplaceAt(folderFd, r.hidden, folderFd, r.backup) != 0) {
    sys::UnlinkAt(folderFd, r.hidden);
    return false;
  }
  return sys::Fsync(folderFd) == 0;
}

// An undo goes forward once the backup holds the file's old text: the
// file gets its new text, the backup's earlier one, from the kept copy.
// Before that the file is untouched and nothing is owed but the backup's.
Resolution CompleteUndo(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers) {
  const UniqueFd backup = OpenOwnCopy(folderFd, r.backup, r.hiddenCopy, numbers, {r.oldSize, r.oldSum});
  if (backup.Valid()) return CompleteFromKept(r, fileFd, numbers, backup.Get(), true);
  const bool untouched = FileHolds(fileFd, r.oldSize, r.oldSum) && BackupKeepsItsText(r, folderFd, fileFd, numbers);
  return untouched ? Resolution::kWhole : Resolution::kUnresolved;
}

// Gives the torn file its old text from the backup, or its new text from
// the kept copy, when the copy is proven the record's and the file is what
// the interrupted overwrite left. A record of the first version holds no
// texts to tell so, and is trusted as that version was.
Resolution PutRight(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers) {
  if (IsUndo(r)) return CompleteUndo(r, folderFd, fileFd, numbers);
  const bool judged = r.version >= 2;
  if (!r.backup.empty()) {
    // The backup is the copy the record names by its file.
    const UniqueFd backup = OpenOwnCopy(folderFd, r.backup, r.hiddenCopy, numbers, {r.oldSize, r.oldSum});
    struct stat old {};
    if (!backup.Valid() || sys::Fstat(backup.Get(), old) != 0) return Resolution::kUnresolved;
    if (judged && !IsInterruptedOverwrite(fileFd, r, backup.Get(), -1)) return Resolution::kChanged;
    return OverwriteFrom(fileFd, backup.Get(), r.oldSize, &old.st_mtim) ? Resolution::kRestored
                                                                        : Resolution::kUnresolved;
  }
  return CompleteFromKept(r, fileFd, numbers, -1, judged);
}

// `foundIn`: the folder a record was found in, which it must name.
Resolution Resolve(const CommitRecord& r, bool fileLocked, const struct stat* foundIn = nullptr,
                   Author author = Author::kOwnRun) {
  if (!NamesOwnCopies(r)) return Resolution::kUnresolved;
  const UniqueFd folder = OpenAbsoluteFolder(r.folder);
  const bool folderGone = !folder.Valid() && Missing(errno);
  struct stat folderInfo {};
  if (folder.Valid() && sys::Fstat(folder.Get(), folderInfo) != 0) return Resolution::kUnresolved;
  if (foundIn && (!folder.Valid() || !SameFile(folderInfo, *foundIn))) return Resolution::kUnresolved;
  const RecordedNumbers numbers(r, folder.Get());
  if (r.phase == CommitRecord::Phase::kPrepare) {
    // Killed before the file was touched: only its copies are left over.
    if (folder.Valid()) RemoveLeftovers(r, folder.Get(), numbers, author);
    return Resolution::kWhole;
  }
  if (!folder.Valid()) return folderGone ? Resolution::kGone : Resolution::kUnresolved;
  const UniqueFd file(sys::OpenAt(folder.Get(), r.name, O_RDWR | O_NONBLOCK));
  if (!file.Valid()) return Missing(errno) ? Resolution::kGone : Resolution::kUnresolved;
  struct stat info {};
  if (sys::Fstat(file.Get(), info) != 0) return Resolution::kUnresolved;
  // Under its name another file than the one committed, unless the disk
  // numbers its files anew and its content shows it is the one.
  if (!S_ISREG(info.st_mode)) return Resolution::kChanged;
  const FileKey recorded{r.device, r.inode};
  if (!numbers.Names(recorded, info) && !numbers.MayBeRenumbered(recorded)) return Resolution::kChanged;
  if (!fileLocked && sys::LockExclusive(file.Get()) != 0) {
    return errno == EWOULDBLOCK ? Resolution::kBusy : Resolution::kUnresolved;
  }
  Resolution resolution = Resolution::kWhole;
  // An undo's file that holds its old text may still be owed its new one.
  if (!FileHolds(file.Get(), r.newSize, r.newSum) && (IsUndo(r) || !FileHolds(file.Get(), r.oldSize, r.oldSum))) {
    resolution = PutRight(r, folder.Get(), file.Get(), numbers);
  }
  if (resolution != Resolution::kWhole && resolution != Resolution::kRestored && resolution != Resolution::kCompleted) {
    return resolution;
  }
  // A whole text again: the mark the commit left on the file goes, by the
  // file's own flush before the record closes.
  if (sys::RemoveAttribute(file.Get(), kMarkAttribute) == 0) sys::Fsync(file.Get());
  RemoveLeftovers(r, folder.Get(), numbers, author);
  return resolution;
}

std::string PathOf(const CommitRecord& r) { return r.folder == "/" ? "/" + r.name : r.folder + "/" + r.name; }

struct DirCloser {
  void operator()(DIR* dir) const { sys::CloseDirectory(dir); }
};

// Calls visit(fd, name, error) for each journal in the state directory but
// `own`; `fd` is invalid, and `error` says why, for one that cannot be
// opened or is not the user's own.
void ForEachJournal(int stateFd, const std::string& own,
                    const std::function<void(int, const std::string&, int)>& visit) {
  const std::unique_ptr<DIR, DirCloser> dir(sys::OpenDirectory(stateFd, "."));
  if (!dir) return;
  while (const dirent* entry = sys::ReadDirectory(dir.get())) {
    const std::string name = entry->d_name;
    if (!IsJournalName(name) || name == own) continue;
    const UniqueFd journal = OpenOwnJournal(stateFd, name);
    visit(journal.Get(), name, journal.Valid() ? 0 : errno);
  }
}

// What became of one open record a journal held.
struct Resolved {
  std::string path;  // of its file
  Resolution resolution;
  bool seen;  // named to the user before
  bool Done() const {
    return resolution == Resolution::kWhole || resolution == Resolution::kRestored ||
           resolution == Resolution::kCompleted;
  }
  // No run can resolve it: its file is gone, or holds what it was changed to.
  bool Hopeless() const { return resolution == Resolution::kChanged || resolution == Resolution::kGone; }
};

struct JournalRead {
  bool read = false;       // false: left as it is, unread
  bool allClosed = false;  // no record in it stays open
  std::vector<Resolved> resolved;
};

// How the records a journal holds are resolved.
struct Reading {
  std::function<bool(const CommitRecord&)> pick;  // the open records to resolve
  bool fileLocked = false;
  const struct stat* foundIn = nullptr;
  // A record no run can resolve is named once, and goes the next time: a
  // file changed since keeps the record on it or beside it.
  bool namingOnce = false;
};

// Resolves the open records of one journal that the reading picks. A
// journal that cannot be read, or holds something other than records from
// its start, is not read.
JournalRead ResolveJournal(int fd, const Reading& reading) {
  std::string bytes;
  if (fd < 0 || !ReadJournal(fd, bytes)) return {};
  std::size_t readTo = 0;
  const std::vector<StoredRecord> records = DecodeRecords(bytes, &readTo);
  if (readTo == 0 && bytes.find_first_not_of('\0') != std::string::npos) return {};
  JournalRead journal{true, true, {}};
  for (const StoredRecord& stored : records) {
    if (!stored.open) continue;
    if (!reading.pick(stored.record)) {
      journal.allClosed = false;
      continue;
    }
    journal.resolved.push_back(
        {PathOf(stored.record), Resolve(stored.record, reading.fileLocked, reading.foundIn), stored.seen});
    const Resolved& one = journal.resolved.back();
    const bool forgotten = reading.namingOnce && one.seen && one.Hopeless();
    if (one.Done() || forgotten) {
      CloseRecordAt(fd, stored.offset);
    } else {
      journal.allClosed = false;
      if (reading.namingOnce && one.Hopeless() && !one.seen)
        WriteAt(fd, kSeenMark.data(), kSeenMark.size(), static_cast<off_t>(stored.offset));
    }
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
// directory. Anyone who may write the file may have set it; they gain
// nothing by it: the file is written only from copies the checks prove
// the user's own, and no copy outside the file's folder is removed.
RecordCheck ResolveMark(const std::string& mark, const std::string& name, const struct stat& file,
                        const struct stat& folder) {
  const std::vector<StoredRecord> records = DecodeRecords(mark);
  if (records.size() != 1 || !records[0].open) return RecordCheck::kUnresolved;
  const CommitRecord& r = records[0].record;
  if (r.phase != CommitRecord::Phase::kOverwrite || r.name != name) return RecordCheck::kUnresolved;
  const Author author = OnlyUserMayWrite(file) ? Author::kOwnRun : Author::kAnyWriter;
  const Resolution resolution = Resolve(r, true, &folder, author);
  const Resolved one{"", resolution, false};
  return one.Done() ? RecordCheck::kHealed : RecordCheck::kUnresolved;
}

}  // namespace

RecoveryReport RecoverInterruptedCommits() {
  RecoveryReport report;
  report.recordsFolder = StateDirectoryPath();
  const UniqueFd state = OpenStateDirectory(false);
  if (!state.Valid()) return report;
  ForEachJournal(state.Get(), "", [&](int fd, const std::string& name, int error) {
    // A run that still lives holds its journal locked.
    if (fd >= 0 && sys::LockExclusive(fd) != 0) return;
    // Out of descriptors, a journal cannot be opened, whoever's it is.
    if (error == EMFILE || error == ENFILE) {
      ++report.unopened;
      return;
    }
    const Reading every{[](const CommitRecord&) { return true; }, false, nullptr, true};
    const JournalRead journal = ResolveJournal(fd, every);
    for (const Resolved& one : journal.resolved) {
      if (one.resolution == Resolution::kRestored) report.restored.push_back(one.path);
      if (one.resolution == Resolution::kCompleted) report.completed.push_back(one.path);
      if (one.resolution == Resolution::kUnresolved) report.unresolved.push_back(one.path);
      if (one.resolution == Resolution::kChanged && !one.seen) report.changed.push_back(one.path);
      if (one.resolution == Resolution::kGone && !one.seen) report.gone.push_back(one.path);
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
  // A record names the file by its place, or by its numbers on the file
  // system they were given on: a record whose numbers it no longer has is
  // still its own, never passed over.
  // The file system's identity is asked only of a record on another
  // device, and once: most files have no record at all.
  std::optional<std::uint64_t> fileSystem;
  const auto fileSystemOf = [&] {
    struct statvfs system {};
    if (!fileSystem) fileSystem = sys::Fstatvfs(file.fd.Get(), system) == 0 ? system.f_fsid : 0;
    return *fileSystem;
  };
  const auto names = [&](const CommitRecord& r) {
    if (!folder.absolute.empty() && r.folder == folder.absolute && r.name == name) return true;
    const bool sameSystem = r.device == file.info.st_dev || (r.fileSystem != 0 && r.fileSystem == fileSystemOf());
    return sameSystem && r.inode == file.info.st_ino;
  };
  const std::string beside = BesideJournalName(name);
  struct stat info {};
  if (sys::FstatAt(folder.fd.Get(), beside, info) == 0) {
    // A record beside the file that another user could have written is
    // never acted on, and the file is left as it is.
    const UniqueFd journal = OpenOwnJournal(folder.fd.Get(), beside);
    if (!folderKnown()) return RecordCheck::kUnresolved;
    const JournalRead read = ResolveJournal(journal.Get(), {names, true, &here});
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
    ForEachJournal(stateFd, own.OwnName(), [&](int fd, const std::string&, int) {
      check = CheckAfter(check, ResolveJournal(fd, {names, true}));
    });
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
