#include "engine/commit/backup_commit.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "common/vocabulary.h"
#include "engine/commit/changed_copy.h"
#include "engine/commit/commit_passes.h"
#include "engine/commit/ending_signals.h"
#include "engine/commit/internal/commit_copy.h"
#include "engine/files/file_copy.h"
#include "engine/files/file_services.h"
#include "engine/journal/commit_journal.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The single-precision value nearest to 0.005, widened.
constexpr double kThreshold = static_cast<double>(0.005f);

// The change time too: a write that keeps the size and sets the old
// modification time back (cp -p, touch -r) still moves it.
bool Unchanged(const struct stat& now, const struct stat& before) {
  const auto same = [](const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return SameFile(now, before) && now.st_size == before.st_size && same(now.st_mtim, before.st_mtim) &&
         same(now.st_ctim, before.st_ctim);
}

FileOutcome Skip(Outcome why) { return {why}; }

// Opens the file to overwrite, only if it is still the one that was read.
std::optional<Outcome> OpenTarget(const Folder& folder, const std::string& name, const struct stat& asRead,
                                  Target& target) {
  struct stat now {};
  if (sys::FstatAt(folder.fd.Get(), name, now) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? Outcome::kFileChanged : Because(Outcome::kWriteFailed);
  }
  if (!S_ISREG(now.st_mode) || !Unchanged(now, asRead)) return Outcome::kFileChanged;
  if (IsReadOnly(now)) return Outcome::kReadOnly;
  target.fd = UniqueFd(sys::OpenAt(folder.fd.Get(), name, O_RDWR | O_NONBLOCK));
  if (!target.fd.Valid()) {
    if (errno == ENOENT || errno == ELOOP) return Outcome::kFileChanged;
    if (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY) return Outcome::kReadOnly;
    return Because(Outcome::kWriteFailed);
  }
  if (sys::Fstat(target.fd.Get(), target.info) != 0) return Because(Outcome::kWriteFailed);
  if (!S_ISREG(target.info.st_mode) || !Unchanged(target.info, asRead)) return Outcome::kFileChanged;
  return std::nullopt;
}

std::uint64_t GrowthOf(const Target& target, std::uint64_t newSize) {
  const auto oldSize = static_cast<std::uint64_t>(target.info.st_size);
  return newSize > oldSize ? newSize - oldSize : 0;
}

// Takes the room for a longer text now, where the file system can, so
// that the overwrite cannot run out of it halfway.
bool ReserveGrowth(const Target& target, std::uint64_t newSize) {
  const std::uint64_t growth = GrowthOf(target, newSize);
  if (growth == 0 || sys::Reserve(target.fd.Get(), target.info.st_size, static_cast<off_t>(growth)) == 0) return true;
  return errno != ENOSPC && errno != EDQUOT;
}

CommitRecord RecordOf(const CommitScope& s) {
  CommitRecord record;
  record.folder = s.run.folder.absolute;
  record.name = s.name;
  record.device = s.target.info.st_dev;
  record.inode = s.target.info.st_ino;
  NoteFileSystem(s.target.fd.Get(), record);
  record.oldSize = static_cast<std::uint64_t>(s.target.info.st_size);
  record.search = s.run.search;
  record.replace = s.run.replace;
  return record;
}

// Lets the copy finish before the record goes, however the commit ends.
struct Finishing {
  CommitCopy& copy;
  ~Finishing() { copy.Finish(); }
};

// Another program wrote to the file or cut it during its overwrite: what
// the file holds now is kept beside it first, and only then does it get
// its whole text back, followed by what that program appended past `end`.
// What cannot be kept is not written over: the file stays as the other
// program left it, part the commit's text and part that program's, and
// the outcome says where its whole text is. Its record stays open, on the
// file or beside it, so that no later run commits that mix as the file's
// own text: the start after heals only a file its record proves torn by
// the commit alone, and leaves this one to the user with the record on
// it ("Interrupted before, skipped..").
FileOutcome ChangedMeanwhile(const CommitScope& s, CommitCopy& copy, JournalEntry& entry, std::uint64_t end) {
  const int fileFd = s.target.fd.Get();
  if (!KeepChangedCopy(s.run.folder.fd.Get(), s.name, fileFd)) {
    entry.Leave();
    return {copy.Elsewhere()};
  }
  if (!WholeTextKeepingAppended(fileFd, copy.Fd(), copy.TextSize(), end)) {
    entry.Leave();
    return {copy.Elsewhere()};
  }
  // The file holds its whole text and that program's bytes, flushed, and
  // shows no check mark: where its end fails to be durable, the record is
  // left open (Drop and Close say so) for the next start, which finds the
  // file changed and leaves it.
  if (copy.Drop()) {
    entry.Close();
  } else {
    entry.Leave();
  }
  return Skip(Outcome::kChangedMeanwhile);
}

// The durable steps of every commit, in their order: whenever the program
// or the power ends between two of them, a whole copy of one text and a
// durable record that names it exist before the first byte of the file is
// overwritten, no copy has a name that no durable record gives, and the
// record is closed only once the file is whole on the disk.
FileOutcome Commit(const CommitScope& s, CommitCopy& copy) {
  const int fileFd = s.target.fd.Get();
  CommitRecord record = RecordOf(s);
  JournalEntry entry(s.run.journal, s.run.folder.fd.Get(), s.name);
  const Finishing finishing{copy};
  if (const auto problem = copy.Make(record, entry)) return Skip(*problem);
  const Measured m = copy.Measure();
  if (m.hits == 0) return {Outcome::kNoHits};
  if (!m.copied) return Skip(Outcome::kWriteFailed);
  if (!RoomFor(s.target.fd.Get(), GrowthOf(s.target, m.newSize)) || !ReserveGrowth(s.target, m.newSize)) {
    return Skip(Outcome::kNoSpaceForChanges);
  }
  record.oldSum = m.oldSum;
  record.phase = CommitRecord::Phase::kOverwrite;
  record.newSize = m.newSize;
  record.newSum = m.newSum;
  record.oldBlocks = m.oldBlocks;
  // The file was not written: a record that a failed close leaves open
  // names a file that holds its old text, which the next start closes.
  const auto untouched = [&](Outcome why) {
    entry.Close();
    return Skip(why);
  };
  // The barrier: before the first byte of the file is overwritten, each
  // fact a later run needs is durable by a flush of its own file, since no
  // file system promises that one file's flush carries another's change:
  //   the copy's text    the copy's fsync
  //   the mark           the file's own fsync (an attribute is no data:
  //                      fdatasync may leave it behind)
  //   the record         the journal's fdatasync, and its folder's fsync
  //                      the first time (beside the file: that record
  //                      file's and the file's folder's)
  //   the copy's name    taken only now, after its record; then the
  //                      copy's fsync again for the name it took (a link's
  //                      count; on FAT the size and first cluster, which
  //                      a renamed file's new entry holds only once the
  //                      file is flushed after it), and its folder's fsync
  //                      for its entry
  for (int tries = 1;; ++tries) {
    if (!entry.WriteAhead(record, fileFd)) return untouched(Because(Outcome::kWriteFailed));
    if (!copy.Flush()) return untouched(copy.Failed());
    if (entry.Marked() && sys::Fsync(fileFd) != 0) return untouched(Because(Outcome::kWriteFailed));
    if (!entry.Flush()) return untouched(Because(Outcome::kWriteFailed));
    const Naming naming = copy.Name(record);
    if (naming == Naming::kNamed) break;
    // A name taken meanwhile: the record names a free one, durably, first.
    if (naming == Naming::kFailed || tries == 3) return untouched(Because(Outcome::kWriteFailed));
  }
  if (!copy.Place()) return untouched(copy.Failed());
  // From the first byte written over the file until it holds a whole text
  // again, a signal that ends the program waits.
  const EndingSignalsHeld held;
  const Overwritten over = copy.Overwrite(m);
  // What lies past the commit's writes, or past the old text where that is
  // longer, is another program's.
  const std::uint64_t end = std::max(record.oldSize, over.reached);
  const Landing landing = over.whole ? Landed(fileFd, record.oldSize, m.newSize) : Stopped(fileFd, end);
  if (landing == Landing::kChanged) return ChangedMeanwhile(s, copy, entry, end);
  if (landing == Landing::kFailed && copy.PutBack()) {
    entry.Close();
    return Skip(Outcome::kRestored);
  }
  if (landing != Landing::kWhole) {
    entry.Leave();
    return {copy.Elsewhere()};
  }
  // What an undo takes back, once the file holds its whole new text: that
  // text, and the one its backup keeps.
  if (!record.backup.empty()) {
    s.run.committed.push_back({s.run.below + s.name, m.newSize, m.newSum, record.backup, record.oldSize, record.oldSum});
  }
  // A kept copy goes first: a record without its copy still tells a later
  // run what to look for. The check mark shows only once every step of the
  // end is durable; where a flush of one fails, the record stays open for
  // the next start to settle, which finds the file whole.
  if (!copy.Drop()) {
    entry.Leave();
    return {Outcome::kNewTextInFile, m.hits};
  }
  if (!entry.Close()) return {Outcome::kNewTextInFile, m.hits};
  return {Outcome::kCommitted, m.hits};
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

FileOutcome CommitChanges(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                          FileProgress& progress) {
  return CommitThrough(run, name, input, reader, progress, [&run](const CommitScope& scope) -> std::unique_ptr<CommitCopy> {
    if (run.makeBackups) return std::make_unique<BackupCopy>(scope);
    return std::make_unique<NewTextCopy>(scope);
  });
}

FileOutcome CommitThrough(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                          FileProgress& progress, const CopyFor& copyFor) {
  progress.Writing();
  Target target;
  if (const auto problem = OpenTarget(run.folder, name, input.info, target)) return Skip(*problem);
  const CommitScope scope{run, name, input, target, reader, progress};
  const std::unique_ptr<CommitCopy> copy = copyFor(scope);
  return Commit(scope, *copy);
}

}  // namespace engine
