#include "engine/recovery/recovery.h"

#include <dirent.h>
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
#include "engine/recovery/record_copies.h"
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
  kGone,        // its file is gone from its folder
  kAway,        // its folder cannot be reached, or lies on another disk: its own may come back
};

bool Done(Resolution resolution) {
  return resolution == Resolution::kWhole || resolution == Resolution::kRestored ||
         resolution == Resolution::kCompleted;
}

// Where a record is resolved. The start opens the folder the record names
// by its path; a run resolves the records that name a file it holds
// locked in the run's folder, and writes no file but that one.
struct Site {
  int folderFd = -1;  // -1: the folder the record names
  // Found beside the file or on it, under this name, in the folder
  // `found`: the record must be of that file, in that folder.
  const std::string* name = nullptr;
  const struct stat* found = nullptr;
  const OpenedFile* locked = nullptr;
  Author author = Author::kOwnRun;
};

bool Missing(int error) { return error == ENOENT || error == ENOTDIR; }

// Whether the disk may hold what this boot's page cache does not: until
// the next boot a failed writeback leaves its pages clean and readable,
// so what the file reads proves nothing of what its disk holds.
bool ReadingProves(const CommitRecord& r) {
  const std::string now = sys::BootId();
  return !r.boot.empty() && !now.empty() && r.boot != now;
}

// Writes the file again with the bytes it reads, and flushes it, keeping
// its modification time: what this boot's page cache holds of it is then
// on its disk too.
bool WriteAgain(int fd) {
  struct stat info {};
  if (sys::Fstat(fd, info) != 0) return false;
  std::vector<char> block(std::size_t{1} << 20);
  for (off_t offset = 0;;) {
    const ssize_t got = sys::Pread(fd, block.data(), block.size(), offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!WriteAt(fd, block.data(), static_cast<std::size_t>(got), offset)) return false;
    offset += got;
  }
  const timespec times[2] = {{0, UTIME_OMIT}, info.st_mtim};
  return sys::Futimens(fd, times) == 0 && sys::Fsync(fd) == 0;
}

// Gives the file its whole new text from the kept copy, when the copy is
// proven the record's and the file is what the interrupted overwrite
// left: judged by the sums of the old text's blocks the copy holds, or,
// for an undo, against its backup `oldFd`, which holds the old text.
Resolution CompleteFromKept(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers,
                            int oldFd = -1) {
  const UniqueFd keptFolder = OpenKeptFolder(r, folderFd);
  const UniqueFd kept = OpenKeptCopy(keptFolder.Get(), r, numbers);
  if (!kept.Valid()) return Resolution::kUnresolved;
  std::optional<BlockSumTable> oldBlocks;
  if (oldFd < 0) {
    oldBlocks = OldBlocksIn(kept.Get(), r);
    if (!oldBlocks) return Resolution::kUnresolved;
  }
  const TextCopy texts = oldBlocks ? TextCopy{kept.Get(), &*oldBlocks} : TextCopy{oldFd, nullptr, kept.Get()};
  if (!IsInterruptedOverwrite(fileFd, r, texts)) return Resolution::kChanged;
  return OverwriteFrom(fileFd, kept.Get(), r.newSize) ? Resolution::kCompleted : Resolution::kUnresolved;
}

// Before an undo's backup took the file's text, the backup holds the text
// the file was to get.
bool BackupHoldsNewText(const CommitRecord& r, int folderFd) {
  const UniqueFd backup = OpenIf(folderFd, r.backup, O_RDONLY | O_NONBLOCK,
                                 [](int, const struct stat& info) { return S_ISREG(info.st_mode); });
  return backup.Valid() && FileHolds(backup.Get(), r.newSize, r.newSum);
}

// The same, for an undo whose file holds its old text whole. A power cut
// can take the backup's name with that copy when the copy's link was not
// yet on the disk: the backup then gets its text back from the kept copy,
// under its hidden name first (where a copy of the file's text, of no more
// use, may lie), flushed, then under its own where that is still free,
// flushed again for the name. False when the backup holds anything else.
bool BackupKeepsItsText(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers) {
  struct stat found {};
  if (sys::FstatAt(folderFd, r.backup, found) == 0) return BackupHoldsNewText(r, folderFd);
  if (!Missing(errno)) return false;
  const UniqueFd keptFolder = OpenKeptFolder(r, folderFd);
  const UniqueFd kept = OpenKeptCopy(keptFolder.Get(), r, numbers);
  struct stat file {};
  if (!kept.Valid() || sys::Fstat(fileFd, file) != 0 || !RemoveNameIf(folderFd, r.hidden, IsSoleOwnFile)) return false;
  const UniqueFd copy(sys::OpenAt(folderFd, r.hidden, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, kOwnerOnly));
  if (!copy.Valid()) return false;
  // The kept copy's text alone: its old text's block sums follow it.
  if (!SetModeWherePossible(copy.Get(), file.st_mode & 0777) ||
      !CopyContents(kept.Get(), copy.Get(), static_cast<off_t>(r.newSize)) || sys::Fsync(copy.Get()) != 0 ||
      sys::RenameNoReplaceAt(folderFd, r.hidden, folderFd, r.backup) != 0) {
    sys::UnlinkAt(folderFd, r.hidden);
    return false;
  }
  return sys::Fsync(copy.Get()) == 0 && sys::Fsync(folderFd) == 0;
}

// An undo goes forward once the backup holds the file's old text: the
// file gets its new text, the backup's earlier one, from the kept copy,
// also where it still reads whole as its old text. Before that the undo
// has not written the file: one that holds other than its old text was
// changed since, and nothing is owed but the backup's text.
Resolution CompleteUndo(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers) {
  const UniqueFd backup = OpenBackup(folderFd, r, numbers);
  if (backup.Valid()) {
    // A commit whose last flush of the backup's name failed left the file
    // untouched: that name is durable before the file loses its old text.
    if (sys::Fsync(backup.Get()) != 0 || sys::Fsync(folderFd) != 0) return Resolution::kUnresolved;
    return CompleteFromKept(r, folderFd, fileFd, numbers, backup.Get());
  }
  if (!FileHolds(fileFd, r.oldSize, r.oldSum)) {
    return BackupHoldsNewText(r, folderFd) ? Resolution::kChanged : Resolution::kUnresolved;
  }
  return BackupKeepsItsText(r, folderFd, fileFd, numbers) ? Resolution::kWhole : Resolution::kUnresolved;
}

// Gives the torn file its old text from the backup, or its new text from
// the kept copy, when the copy is proven the record's and the file is what
// the interrupted overwrite left.
Resolution PutRight(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers) {
  if (IsUndo(r)) return CompleteUndo(r, folderFd, fileFd, numbers);
  if (!r.backup.empty()) {
    // The backup is the copy the record names by its file.
    const UniqueFd backup = OpenBackup(folderFd, r, numbers);
    struct stat old {};
    if (!backup.Valid() || sys::Fstat(backup.Get(), old) != 0) return Resolution::kUnresolved;
    if (!IsInterruptedOverwrite(fileFd, r, {backup.Get()})) return Resolution::kChanged;
    return OverwriteFrom(fileFd, backup.Get(), r.oldSize, &old.st_mtim) ? Resolution::kRestored
                                                                        : Resolution::kUnresolved;
  }
  // A record of the second version keeps nothing to know the old text's
  // blocks by: a torn file cannot be told from one edited since.
  if (r.version < 3) return Resolution::kUnresolved;
  return CompleteFromKept(r, folderFd, fileFd, numbers);
}

// The file the record names, open and locked: what it holds is judged,
// and it is made whole where it is proven torn. An undo's file that holds
// its old text may still be owed its new one.
Resolution Heal(const CommitRecord& r, int folderFd, int fileFd, const RecordedNumbers& numbers) {
  const bool whole = FileHolds(fileFd, r.newSize, r.newSum) || (!IsUndo(r) && FileHolds(fileFd, r.oldSize, r.oldSum));
  if (!whole) return PutRight(r, folderFd, fileFd, numbers);
  if (ReadingProves(r)) return Resolution::kWhole;
  return WriteAgain(fileFd) ? Resolution::kWhole : Resolution::kUnresolved;
}

// Whether a record found beside a file or on it is of that file, in the
// folder it was found in: the folder it names by its path, or one on the
// file system it names by a lasting identity (a disk mounted elsewhere).
bool OfThisFile(const CommitRecord& r, const Site& site, const RecordedNumbers& numbers) {
  if (!site.name) return true;
  if (r.name != *site.name) return false;
  if (numbers.System() == Sameness::kSame) return true;
  const UniqueFd named = OpenAbsoluteFolder(r.folder);
  struct stat info {};
  return named.Valid() && sys::Fstat(named.Get(), info) == 0 && SameFile(info, *site.found);
}

Resolution Resolve(const CommitRecord& r, const Site& site) {
  if (!NamesOwnCopies(r)) return Resolution::kUnresolved;
  // A record of the first version holds no texts to tell a tear by: a file
  // it may have torn is never written, one it did not touch is left alone.
  if (r.version < 2) return r.phase == CommitRecord::Phase::kPrepare ? Resolution::kWhole : Resolution::kUnresolved;
  UniqueFd opened;
  int folderFd = site.folderFd;
  if (folderFd < 0) {
    opened = OpenAbsoluteFolder(r.folder);
    if (!opened.Valid()) return Missing(errno) ? Resolution::kAway : Resolution::kUnresolved;
    folderFd = opened.Get();
  }
  const RecordedNumbers numbers(r, folderFd);
  if (!OfThisFile(r, site, numbers)) return Resolution::kUnresolved;
  // The path leads to another disk: the record's own is not mounted there.
  if (numbers.System() == Sameness::kOther) return site.locked ? Resolution::kUnresolved : Resolution::kAway;
  if (r.phase == CommitRecord::Phase::kPrepare) {
    // Killed before the file was touched: only its copies are left over.
    RemoveLeftovers(r, folderFd, numbers, site.author);
    return Resolution::kWhole;
  }
  const UniqueFd file(sys::OpenAt(folderFd, r.name, O_RDWR | O_NONBLOCK));
  if (!file.Valid()) {
    if (!Missing(errno) || site.locked) return Resolution::kUnresolved;
    return numbers.SameDisk() ? Resolution::kGone : Resolution::kAway;
  }
  struct stat info {};
  if (sys::Fstat(file.Get(), info) != 0) return Resolution::kUnresolved;
  // Only the very file the run holds locked is written.
  if (site.locked && !SameFile(info, site.locked->info)) return Resolution::kUnresolved;
  // Under its name another file than the one committed, unless the disk
  // numbers its files anew and its content shows it is the one.
  if (!S_ISREG(info.st_mode)) return Resolution::kChanged;
  const FileKey recorded{r.device, r.inode};
  if (!numbers.Names(recorded, info) && !numbers.MayBeRenumbered(recorded)) return Resolution::kChanged;
  if (!site.locked && sys::LockExclusive(file.Get()) != 0) {
    return errno == EWOULDBLOCK ? Resolution::kBusy : Resolution::kUnresolved;
  }
  const Resolution resolution = Heal(r, folderFd, file.Get(), numbers);
  if (!Done(resolution)) return resolution;
  // A whole text again: the mark the commit left on the file goes, by the
  // file's own flush before the record closes.
  if (sys::RemoveAttribute(file.Get(), kMarkAttribute) == 0) sys::Fsync(file.Get());
  RemoveLeftovers(r, folderFd, numbers, site.author);
  return resolution;
}

// The record, settled in the state directory, is settled beside its file
// too, durably, before the start reports: left open there, it would take
// a later edit of the file for a tear.
void SettleBeside(const CommitRecord& r) {
  const UniqueFd folder = OpenAbsoluteFolder(r.folder);
  if (!folder.Valid()) return;
  const std::string name = BesideJournalName(r.name);
  const UniqueFd beside = OpenOwnJournal(folder.Get(), name);
  std::string bytes;
  if (!beside.Valid() || !ReadJournal(beside.Get(), bytes)) return;
  bool allClosed = true;
  for (const StoredRecord& stored : DecodeRecords(bytes)) {
    if (!stored.open) continue;
    if (stored.record == r) {
      CloseRecordAt(beside.Get(), stored.offset);
    } else {
      allClosed = false;
    }
  }
  if (allClosed && sys::UnlinkAt(folder.Get(), name) == 0) sys::Fsync(folder.Get());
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
  // No run can resolve it: its file is gone, or holds what it was changed to.
  bool Hopeless() const { return resolution == Resolution::kChanged || resolution == Resolution::kGone; }
  // Named once: the user can do nothing about it, or must bring its disk back.
  bool NamedOnce() const { return Hopeless() || resolution == Resolution::kAway; }
};

struct JournalRead {
  bool read = false;       // false: left as it is, unread
  bool allClosed = false;  // no record in it stays open
  bool blocking = false;   // an open record it holds may name the file, unresolved
  std::vector<Resolved> resolved;
};

// How a journal's open record stands to the file a run looks for.
enum class Pick {
  kOther,          // of another file
  kThisFile,       // to be resolved
  kMaybeThisFile,  // not found by its place or numbers, but with what may be the file's copy beside it
};

// How the records a journal holds are resolved.
struct Reading {
  std::function<Pick(const CommitRecord&)> pick;  // the open records to resolve
  Site site;
  // At the start: a record no run can resolve is named once, and goes the
  // next time (a file changed since keeps the record on it or beside it);
  // one whose disk is away stays; one settled here is settled beside its
  // file as well.
  bool atStart = false;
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
  JournalRead journal{true, true, false, {}};
  for (const StoredRecord& stored : records) {
    if (!stored.open) continue;
    const Pick pick = reading.pick(stored.record);
    if (pick != Pick::kThisFile) {
      journal.allClosed = false;
      journal.blocking = journal.blocking || pick == Pick::kMaybeThisFile;
      continue;
    }
    journal.resolved.push_back({PathOf(stored.record), Resolve(stored.record, reading.site), stored.seen});
    const Resolved& one = journal.resolved.back();
    const bool forgotten = reading.atStart && one.seen && one.Hopeless();
    if (Done(one.resolution) || forgotten) {
      CloseRecordAt(fd, stored.offset);
      if (reading.atStart && Done(one.resolution)) SettleBeside(stored.record);
      if (forgotten) KeepTextAlone(stored.record);
    } else {
      journal.allClosed = false;
      if (reading.atStart && one.NamedOnce() && !one.seen)
        WriteAt(fd, kSeenMark.data(), kSeenMark.size(), static_cast<off_t>(stored.offset));
    }
  }
  return journal;
}

// What the records of a journal say of the file they name, after what
// others said: one left open keeps the file from being handled.
RecordCheck CheckAfter(RecordCheck before, const JournalRead& journal) {
  if (journal.blocking) return RecordCheck::kUnresolved;
  for (const Resolved& one : journal.resolved) {
    if (before != RecordCheck::kUnresolved) {
      before = Done(one.resolution) ? RecordCheck::kHealed : RecordCheck::kUnresolved;
    }
  }
  return before;
}

// The record a commit left on the file itself, found whatever the state
// directory. Anyone who may write the file may have set it; they gain
// nothing by it: the file is written only from copies the checks prove
// the user's own, and no copy outside the file's folder is removed.
RecordCheck ResolveMark(const std::string& mark, Site site) {
  const std::vector<StoredRecord> records = DecodeRecords(mark);
  if (records.size() != 1 || !records[0].open) return RecordCheck::kUnresolved;
  const CommitRecord& r = records[0].record;
  if (r.phase != CommitRecord::Phase::kOverwrite) return RecordCheck::kUnresolved;
  site.author = OnlyUserMayWrite(site.locked->info) ? Author::kOwnRun : Author::kAnyWriter;
  return Done(Resolve(r, site)) ? RecordCheck::kHealed : RecordCheck::kUnresolved;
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
    const Reading every{[](const CommitRecord&) { return Pick::kThisFile; }, {}, true};
    const JournalRead journal = ResolveJournal(fd, every);
    for (const Resolved& one : journal.resolved) {
      if (one.resolution == Resolution::kRestored) report.restored.push_back(one.path);
      if (one.resolution == Resolution::kCompleted) report.completed.push_back(one.path);
      if (one.resolution == Resolution::kUnresolved) report.unresolved.push_back(one.path);
      if (one.seen) continue;
      if (one.resolution == Resolution::kChanged) report.changed.push_back(one.path);
      if (one.resolution == Resolution::kGone) report.gone.push_back(one.path);
      if (one.resolution == Resolution::kAway) report.away.push_back(one.path);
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
  const Site atFile{folder.fd.Get(), nullptr, nullptr, &file};
  const Site besideFile{folder.fd.Get(), &name, &here, &file};
  // A record names the file by its place, or by its numbers where they
  // last, on the file system they were given on: a record whose numbers
  // it no longer has is still its own, never passed over. The file
  // system's identity is asked only of a record that needs it, and once:
  // most files have no record at all.
  std::optional<std::uint64_t> identity;
  const auto sameness = [&](const CommitRecord& r) {
    if (!identity) identity = FileSystemIdentity(file.fd.Get());
    return SamenessOf(r, *identity);
  };
  const auto pick = [&](const CommitRecord& r) {
    const bool placed = !folder.absolute.empty() && r.folder == folder.absolute && r.name == name;
    if (placed && sameness(r) != Sameness::kOther) return Pick::kThisFile;
    const bool numbered = r.inodesLast && r.inode == file.info.st_ino &&
                          (r.device == file.info.st_dev ? sameness(r) != Sameness::kOther
                                                        : sameness(r) == Sameness::kSame);
    if (numbered) return Pick::kThisFile;
    // The file's record when its disk came back elsewhere, where neither
    // place nor numbers can tell: a file of its name whose copy lies here.
    const std::string& copy = r.backup.empty() ? r.kept : r.backup;
    struct stat info {};
    if (r.name != name || r.phase != CommitRecord::Phase::kOverwrite || sameness(r) == Sameness::kOther ||
        sys::FstatAt(folder.fd.Get(), copy, info) != 0) {
      return Pick::kOther;
    }
    const UniqueFd named = OpenAbsoluteFolder(r.folder);
    struct stat namedInfo {};
    const bool elsewhereHere = named.Valid() && sys::Fstat(named.Get(), namedInfo) == 0 &&
                               namedInfo.st_dev == file.info.st_dev;
    return elsewhereHere ? Pick::kOther : Pick::kMaybeThisFile;
  };
  const std::string beside = BesideJournalName(name);
  struct stat info {};
  if (sys::FstatAt(folder.fd.Get(), beside, info) == 0) {
    // A record beside the file that another user could have written is
    // never acted on, and the file is left as it is. Every record there is
    // the file's, by its name.
    const UniqueFd journal = OpenOwnJournal(folder.fd.Get(), beside);
    if (!folderKnown()) return RecordCheck::kUnresolved;
    const JournalRead read = ResolveJournal(journal.Get(), {[](const CommitRecord&) { return Pick::kThisFile; },
                                                           besideFile});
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
      check = CheckAfter(check, ResolveJournal(fd, {pick, atFile}));
    });
  }
  if (check == RecordCheck::kUnresolved) return check;
  std::string mark;
  if (sys::GetAttribute(file.fd.Get(), kMarkAttribute, mark, kMostJournal) == 0) {
    return folderKnown() ? ResolveMark(mark, besideFile) : RecordCheck::kUnresolved;
  }
  // A mark too long to be one of ours.
  if (errno == ERANGE) return RecordCheck::kUnresolved;
  if (errno != ENODATA && !sys::WithoutAttributes(errno)) RaiseErrno(errno);
  return check;
}

}  // namespace engine
