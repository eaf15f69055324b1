/*
 * Puts right files whose overwrite was cut short, working from the commit records kept in
 * journals. One entry point sweeps the journals in the state directory, the other settles the
 * records that name a single file before a run handles it. Both pass each journal to
 * ResolveJournal, which has Resolve compare the file's content with the recorded sizes and sums
 * and then closes each record that is settled. A journal is deleted only when no record in it
 * stays open.
 */
#include "engine/recovery.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>

#include "engine/internal/block_reader.h"
#include "engine/internal/commit_journal.h"
#include "engine/internal/commit_passes.h"
#include "engine/internal/file_copy.h"
#include "engine/internal/file_recovery.h"
#include "engine/internal/system_calls.h"

namespace engine {
namespace {

// The first three close the record: nothing to write, old text put back from the backup, new text
// finished from the kept copy. The last two leave it open for another try.
enum class Resolution { kWhole, kRestored, kCompleted, kBusy, kUnresolved };

UniqueFd OpenAbsoluteFolder(const std::string& path) {
  return UniqueFd(path.empty() ? -1 : sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
}

// A copy the commit made itself, known by which file it is: a later run
// may have made another under the same name.
void RemoveCopy(int at, const std::string& name, const FileKey& copy) {
  struct stat info {};
  // An inode of 0 is taken as no copy to remove.
  if (name.empty() || copy.inode == 0 || sys::FstatAt(at, name, info) != 0) return;
  if (S_ISREG(info.st_mode) && KeyOf(info) == copy) sys::UnlinkAt(at, name);
}

// Call this only when the file is whole or was never touched, since a copy removed here may be the
// one a repair would read.
void RemoveLeftovers(const CommitRecord& r, int folderFd) {
  RemoveCopy(folderFd, r.hidden, r.hiddenCopy);
  const UniqueFd keptFolder = OpenAbsoluteFolder(r.keptFolder);
  if (keptFolder.Valid()) RemoveCopy(keptFolder.Get(), r.kept, r.keptCopy);
}

// Pass fileLocked as true when the caller already holds the file's lock: locking it again through
// the second descriptor opened here could be refused because of the caller's own lock.
Resolution Resolve(const CommitRecord& r, bool fileLocked) {
  const UniqueFd folder = OpenAbsoluteFolder(r.folder);
  if (r.phase == CommitRecord::Phase::kPrepare) {
    // Killed before the file was touched: only its copies are left over.
    if (folder.Valid()) RemoveLeftovers(r, folder.Get());
    return Resolution::kWhole;
  }
  if (!folder.Valid()) return Resolution::kUnresolved;
  const UniqueFd file(sys::OpenAt(folder.Get(), r.name, O_RDWR | O_NONBLOCK));
  struct stat info {};
  // Another file may have taken the name since the commit; without the device and inode test it
  // would be overwritten.
  if (!file.Valid() || sys::Fstat(file.Get(), info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != r.device ||
      info.st_ino != r.inode) {
    return Resolution::kUnresolved;
  }
  if (!fileLocked && sys::LockExclusive(file.Get()) != 0) {
    return errno == EWOULDBLOCK ? Resolution::kBusy : Resolution::kUnresolved;
  }
  // An overwrite killed before its first write leaves the old text, one killed after its last
  // write the new text. Only a mixture of both goes on to the repair below.
  if (FileHolds(file.Get(), r.newSize, r.newSum) || FileHolds(file.Get(), r.oldSize, r.oldSum)) {
    RemoveLeftovers(r, folder.Get());
    return Resolution::kWhole;
  }
  if (!r.backup.empty()) {
    const UniqueFd backup(sys::OpenAt(folder.Get(), r.backup, O_RDONLY | O_NONBLOCK));
    struct stat old {};
    // The backup is checked against the old size and sum before the first write, so a changed
    // backup never replaces what is left of the file.
    if (!backup.Valid() || sys::Fstat(backup.Get(), old) != 0 || !FileHolds(backup.Get(), r.oldSize, r.oldSum)) {
      return Resolution::kUnresolved;
    }
    if (!OverwriteFrom(file.Get(), backup.Get(), r.oldSize, &old.st_mtim)) return Resolution::kUnresolved;
    RemoveLeftovers(r, folder.Get());
    return Resolution::kRestored;
  }
  // Without a backup the old text cannot be had, so the only way is forward, to the new text.
  const UniqueFd keptFolder = OpenAbsoluteFolder(r.keptFolder);
  const UniqueFd kept(keptFolder.Valid() ? sys::OpenAt(keptFolder.Get(), r.kept, O_RDONLY | O_NONBLOCK) : -1);
  if (!kept.Valid() || !FileHolds(kept.Get(), r.newSize, r.newSum) || !OverwriteFrom(file.Get(), kept.Get(), r.newSize)) {
    return Resolution::kUnresolved;
  }
  RemoveLeftovers(r, folder.Get());
  return Resolution::kCompleted;
}

// In the root folder "a.txt" gives "/a.txt", not "//a.txt".
std::string PathOf(const CommitRecord& r) { return r.folder == "/" ? "/" + r.name : r.folder + "/" + r.name; }

struct DirCloser {
  void operator()(DIR* dir) const { sys::CloseDirectory(dir); }
};

// Calls visit(fd, name) for each journal in the state directory but `own`.
void ForEachJournal(int stateFd, const std::string& own, const std::function<void(int, const std::string&)>& visit) {
  const std::unique_ptr<DIR, DirCloser> dir(sys::OpenDirectory(stateFd, "."));
  if (!dir) return;
  while (const dirent* entry = sys::ReadDirectory(dir.get())) {
    const std::string name = entry->d_name;
    if (!IsJournalName(name) || name == own) continue;
    const UniqueFd journal(sys::OpenAt(stateFd, name, O_RDWR | O_NONBLOCK));
    // The journal closes once visit returns, so visit must not keep the descriptor.
    if (journal.Valid()) visit(journal.Get(), name);
  }
}

// Resolves the open records of one journal that `pick` chooses; true when
// none is left open.
bool ResolveJournal(int fd, const std::function<bool(const CommitRecord&)>& pick, bool fileLocked,
                    RecoveryReport* report, RecordCheck* check) {
  std::string bytes;
  if (!ReadJournal(fd, bytes)) return false;
  bool allClosed = true;
  for (const StoredRecord& stored : DecodeRecords(bytes)) {
    if (!stored.open) continue;
    if (!pick(stored.record)) {
      // A record passed over still counts as open, which keeps a journal shared by several files
      // from being deleted.
      allClosed = false;
      continue;
    }
    const Resolution resolution = Resolve(stored.record, fileLocked);
    const bool resolved = resolution != Resolution::kBusy && resolution != Resolution::kUnresolved;
    // Closed only after Resolve is done: if killed in between, the next run finds the record open
    // and the file already whole.
    if (resolved) CloseRecordAt(fd, stored.offset);
    allClosed = allClosed && resolved;
    // Unresolved sticks: healed, unresolved, healed ends as unresolved. A busy file counts as
    // unresolved too.
    if (check && *check != RecordCheck::kUnresolved) *check = resolved ? RecordCheck::kHealed : RecordCheck::kUnresolved;
    if (!report) continue;
    if (resolution == Resolution::kRestored) report->restored.push_back(PathOf(stored.record));
    if (resolution == Resolution::kCompleted) report->completed.push_back(PathOf(stored.record));
    if (resolution == Resolution::kUnresolved) report->unresolved.push_back(PathOf(stored.record));
  }
  return allClosed;
}

}  // namespace

RecoveryReport RecoverInterruptedCommits() {
  RecoveryReport report;
  report.recordsFolder = StateDirectoryPath();
  const UniqueFd state = OpenStateDirectory(false);
  if (!state.Valid()) return report;
  ForEachJournal(state.Get(), "", [&](int fd, const std::string& name) {
    // A run that still lives holds its journal locked.
    if (sys::LockExclusive(fd) != 0) return;
    const auto every = [](const CommitRecord&) { return true; };
    // No file is locked yet in this sweep, so Resolve takes each lock itself.
    if (ResolveJournal(fd, every, false, &report, nullptr)) sys::UnlinkAt(state.Get(), name);
  });
  return report;
}

// The caller must hold the file's lock. After kHealed the size in `file` may be out of date and
// has to be read again.
RecordCheck ResolveRecordsOf(const Folder& folder, const std::string& name, const struct stat& file,
                             const CommitJournal& own) {
  RecordCheck check = RecordCheck::kNone;
  const auto names = [&](const CommitRecord& r) { return r.device == file.st_dev && r.inode == file.st_ino; };
  const std::string beside = BesideJournalName(name);
  struct stat info {};
  if (sys::FstatAt(folder.fd.Get(), beside, info) == 0) {
    const UniqueFd journal(sys::OpenAt(folder.fd.Get(), beside, O_RDWR | O_NONBLOCK));
    if (journal.Valid() && ResolveJournal(journal.Get(), names, true, nullptr, &check)) {
      sys::UnlinkAt(folder.fd.Get(), beside);
    }
  }
  int stateFd = own.StateFd();
  // Declared outside the branch so that the descriptor stays open while the journals are visited.
  UniqueFd reopened;
  if (stateFd < 0) {
    // A run whose own journal went beside its files still reads the others'.
    reopened = OpenStateDirectory(false);
    stateFd = reopened.Get();
  }
  if (stateFd >= 0) {
    // These journals are not locked here and may belong to live runs, so they are left in place
    // even when every record is closed.
    ForEachJournal(stateFd, own.OwnName(),
                   [&](int fd, const std::string&) { ResolveJournal(fd, names, true, nullptr, &check); });
  }
  return check;
}

}  // namespace engine
