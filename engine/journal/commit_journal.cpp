#include "engine/journal/commit_journal.h"

#include <cerrno>

#include "engine/files/file_copy.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// Room kept in a journal for a record of the longest names.
constexpr std::size_t kMostRecord = std::size_t{64} << 10;

bool WriteAll(int fd, std::string_view bytes, std::size_t offset) {
  return WriteAt(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
}

// A directory made, with its name flushed in its parent: a power cut
// would otherwise take it, and the records in it, along.
void MakeDirectoryDurably(const std::string& path) {
  if (sys::MakeDirectoryAt(AT_FDCWD, path, kOwnerOnlyFolder) != 0) return;
  const std::size_t slash = path.rfind('/');
  const UniqueFd parent(sys::OpenAt(AT_FDCWD, slash == 0 ? "/" : path.substr(0, slash), O_RDONLY | O_DIRECTORY));
  if (parent.Valid()) sys::Fsync(parent.Get());
}

// Only a directory of the user's own that no one else may write into can
// hold records only the user's runs wrote.
UniqueFd OwnDirectory(UniqueFd dir) {
  return KeepOpenIf(std::move(dir), [](int, const struct stat& info) { return IsOwnPrivateFolder(info); });
}

}  // namespace

UniqueFd OpenStateDirectory(bool make) {
  const std::string path = StateDirectoryPath();
  if (path.empty()) return {};
  UniqueFd dir(sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
  if (dir.Valid() || errno != ENOENT || !make) return OwnDirectory(std::move(dir));
  // Each missing directory on the way is the user's alone.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    MakeDirectoryDurably(path.substr(0, slash));
  }
  MakeDirectoryDurably(path);
  return OwnDirectory(UniqueFd(sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY)));
}

bool ReadJournal(int fd, std::string& bytes, std::size_t most) {
  bytes.clear();
  char block[1 << 14];
  for (off_t offset = 0;;) {
    const ssize_t got = sys::Pread(fd, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (bytes.size() + static_cast<std::size_t>(got) > most) {
      bytes.clear();
      errno = EFBIG;
      return false;
    }
    bytes.append(block, static_cast<std::size_t>(got));
    offset += got;
  }
}

bool CloseRecordAt(int fd, std::size_t offset) { return WriteAll(fd, kDoneMark, offset) && sys::Fdatasync(fd) == 0; }

CommitJournal::CommitJournal() : state_(OpenStateDirectory(true)) {}

CommitJournal::~CommitJournal() {
  if (!ended_) End();
}

bool CommitJournal::End() {
  ended_ = true;
  if (!file_.Valid()) return true;
  // The journal's removal by its directory's flush, or the "done" of every
  // closed record by the journal's own.
  if (leftOpen_ == 0 && sys::UnlinkAt(state_.Get(), name_) == 0) return sys::Fsync(state_.Get()) == 0;
  return sys::Fdatasync(file_.Get()) == 0;
}

// Blocks for the run's records, written and flushed with the journal's own
// name once, so that a record written over them later is only data.
bool CommitJournal::PutOnDisk() {
  constexpr std::size_t kRoom = std::size_t{1} << 16;
  if (!WriteAll(file_.Get(), std::string(kRoom, '\0'), 0) || sys::Fdatasync(file_.Get()) != 0 ||
      sys::Fsync(state_.Get()) != 0) {
    return false;
  }
  nameDurable_ = true;
  return true;
}

bool CommitJournal::MakeFile() {
  if (file_.Valid() || !state_.Valid()) return file_.Valid();
  // A name of its own for each run: a later run can tell a live run's
  // journal by its lock.
  for (int tries = 0; tries < 8 && !file_.Valid(); ++tries) {
    name_ = FreshJournalName();
    file_ = UniqueFd(sys::OpenAt(state_.Get(), name_, O_RDWR | O_CREAT | O_EXCL, kOwnerOnly));
    if (!file_.Valid() && errno != EEXIST) break;
  }
  if (file_.Valid() && (sys::LockExclusive(file_.Get()) != 0 || !PutOnDisk())) {
    sys::UnlinkAt(state_.Get(), name_);
    file_.Reset();
  }
  if (!file_.Valid()) state_.Reset();  // it cannot be written: beside each file from now on
  return file_.Valid();
}

bool CommitJournal::Place(RecordPlace& place) {
  // A journal kept to the length a later run reads.
  if (MakeFile() && next_ + kMostRecord <= kMostJournal) {
    place.inJournal = next_;
    return true;
  }
  return PlaceBeside(place);
}

bool CommitJournal::PlaceBeside(RecordPlace& place) const {
  // A record of an earlier run of the user's own was read before the file
  // was taken; what remains of it is of no use. Anything else stays.
  RemoveNameIf(place.folderFd, place.besideName, IsOwnPrivateFile);
  place.beside = UniqueFd(sys::OpenAt(place.folderFd, place.besideName, O_RDWR | O_CREAT | O_EXCL, kOwnerOnly));
  return place.beside.Valid();
}

bool CommitJournal::Write(const RecordPlace& place, std::string_view bytes) const {
  if (place.inJournal && !WriteAll(file_.Get(), bytes, *place.inJournal)) return false;
  return !place.beside.Valid() || WriteAll(place.beside.Get(), bytes, 0);
}

bool CommitJournal::Flush(const RecordPlace& place) {
  if (place.beside.Valid() && (sys::Fdatasync(place.beside.Get()) != 0 || sys::Fsync(place.folderFd) != 0)) {
    return false;
  }
  if (!place.inJournal) return true;
  if (sys::Fdatasync(file_.Get()) != 0) return false;
  // The journal's own name must outlast a power cut too, once.
  if (!nameDurable_ && sys::Fsync(state_.Get()) != 0) return false;
  nameDurable_ = true;
  return true;
}

bool CommitJournal::Close(RecordPlace& place) {
  if (place.beside.Valid()) {
    if (sys::UnlinkAt(place.folderFd, place.besideName) != 0 || sys::Fsync(place.folderFd) != 0) return false;
    place.beside.Reset();
  }
  if (!place.inJournal) return true;
  if (!WriteAll(file_.Get(), kDoneMark, *place.inJournal)) return false;
  // The next record may take this one's place.
  next_ = *place.inJournal;
  return true;
}

void CommitJournal::Leave(RecordPlace& place, std::size_t length) {
  place.beside.Reset();
  if (!place.inJournal) return;
  ++leftOpen_;
  next_ = *place.inJournal + length;
}

JournalEntry::JournalEntry(CommitJournal& journal, int folderFd, const std::string& fileName)
    : journal_(journal), place_(folderFd, fileName) {}

JournalEntry::~JournalEntry() {
  switch (step_) {
    case Step::kNoted:
      Close();
      break;
    case Step::kOverwriting:
      // Not closed, it may stand for a damaged file.
      Leave();
      break;
    case Step::kNone:
    case Step::kNowhere:
    case Step::kClosed:
    case Step::kLeft:
      break;
  }
}

bool JournalEntry::TakePlace() {
  if (step_ != Step::kNone && step_ != Step::kNowhere) return true;
  if (!journal_.Place(place_)) {
    const bool nowhere = !journal_.Writable() && (errno == EACCES || errno == EPERM || errno == EROFS);
    step_ = nowhere ? Step::kNowhere : Step::kNone;
    return false;
  }
  step_ = Step::kNoted;
  return true;
}

bool JournalEntry::Write(const std::string& bytes) {
  if (!TakePlace() || !journal_.Write(place_, bytes)) return false;
  length_ = bytes.size();
  return true;
}

bool JournalEntry::Note(const CommitRecord& record) { return Write(EncodeRecord(record)); }

bool JournalEntry::Mark(const std::string& bytes, int fileFd) {
  if (place_.beside.Valid()) return true;  // every run that reaches the file finds the record beside it
  if (sys::SetAttribute(fileFd, kMarkAttribute, bytes) == 0) {
    marked_ = fileFd;
    return true;
  }
  // No mark on this file system, or none this long: beside the file as well.
  return journal_.PlaceBeside(place_);
}

bool JournalEntry::WriteAhead(const CommitRecord& record, int fileFd) {
  const std::string bytes = EncodeRecord(record);
  if (!Mark(bytes, fileFd) || !TakePlace()) return false;
  step_ = Step::kOverwriting;
  return Write(bytes);
}

bool JournalEntry::Flush() { return journal_.Flush(place_); }

bool JournalEntry::Close() {
  // A mark already gone is no failure: the file's flush still makes its
  // removal durable.
  const bool unmarked =
      marked_ < 0 || ((sys::RemoveAttribute(marked_, kMarkAttribute) == 0 || errno == ENODATA) && sys::Fsync(marked_) == 0);
  if (!unmarked || !journal_.Close(place_)) {
    const int error = errno;
    Leave();
    errno = error;
    return false;
  }
  step_ = Step::kClosed;
  return true;
}

void JournalEntry::Leave() {
  step_ = Step::kLeft;
  journal_.Leave(place_, length_);
}

}  // namespace engine
