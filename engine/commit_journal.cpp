#include "engine/internal/commit_journal.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "engine/internal/system_calls.h"

namespace engine {
namespace {

constexpr std::string_view kJournalPrefix = "run-";
constexpr std::string_view kJournalSuffix = ".journal";
constexpr mode_t kOwnerOnly = 0600;

std::string HomeDirectory() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  const passwd* user = ::getpwuid(::geteuid());
  return user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : "";
}

std::string FreshJournalName() {
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "%.*s%08x%08x%.*s", static_cast<int>(kJournalPrefix.size()), kJournalPrefix.data(),
                random(), random(), static_cast<int>(kJournalSuffix.size()), kJournalSuffix.data());
  return name;
}

bool WriteAll(int fd, std::string_view bytes, std::size_t offset) {
  while (!bytes.empty()) {
    const ssize_t put = sys::Pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
    offset += static_cast<std::size_t>(put);
  }
  return true;
}

// A directory made, with its name flushed in its parent: a power cut
// would otherwise take it, and the records in it, along.
void MakeDirectoryDurably(const std::string& path) {
  if (sys::MakeDirectoryAt(AT_FDCWD, path, 0700) != 0) return;
  const std::size_t slash = path.rfind('/');
  const UniqueFd parent(sys::OpenAt(AT_FDCWD, slash == 0 ? "/" : path.substr(0, slash), O_RDONLY | O_DIRECTORY));
  if (parent.Valid()) sys::Fsync(parent.Get());
}

}  // namespace

std::string StateDirectoryPath() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && state[0] == '/') {
    return std::string(state) + "/wisselmax";
  }
  const std::string home = HomeDirectory();
  return home.empty() ? "" : home + "/.local/state/wisselmax";
}

UniqueFd OpenStateDirectory(bool make) {
  const std::string path = StateDirectoryPath();
  if (path.empty()) return {};
  UniqueFd dir(sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
  if (dir.Valid() || errno != ENOENT || !make) return dir;
  // Each missing directory on the way is the user's alone.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    MakeDirectoryDurably(path.substr(0, slash));
  }
  MakeDirectoryDurably(path);
  return UniqueFd(sys::OpenAt(AT_FDCWD, path, O_RDONLY | O_DIRECTORY));
}

bool IsJournalName(std::string_view name) {
  return name.size() > kJournalPrefix.size() + kJournalSuffix.size() && name.starts_with(kJournalPrefix) &&
         name.ends_with(kJournalSuffix);
}

std::string BesideJournalName(const std::string& fileName) { return "." + fileName + std::string(kJournalSuffix); }

bool ReadJournal(int fd, std::string& bytes) {
  bytes.clear();
  char block[1 << 14];
  for (off_t offset = 0;;) {
    const ssize_t got = sys::Pread(fd, block, sizeof block, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(block, static_cast<std::size_t>(got));
    offset += got;
  }
}

bool CloseRecordAt(int fd, std::size_t offset) { return WriteAll(fd, kDoneMark, offset); }

CommitJournal::CommitJournal() : state_(OpenStateDirectory(true)) {}

// Blocks for the run's records, written and flushed with the journal's own
// name once, so that a record written over them later is only data.
bool CommitJournal::PutOnDisk() {
  constexpr std::size_t kRoom = std::size_t{1} << 16;
  if (!WriteAll(file_.Get(), std::string(kRoom, '\0'), 0) || sys::Fdatasync(file_.Get()) != 0 ||
      sys::Fsync(state_.Get()) != 0) {
    return false;
  }
  onDisk_ = kRoom;
  nameDurable_ = true;
  return true;
}


CommitJournal::~CommitJournal() {
  if (file_.Valid() && leftOpen_ == 0) sys::UnlinkAt(state_.Get(), name_);
}

JournalEntry::JournalEntry(CommitJournal& journal, int folderFd, const std::string& fileName)
    : journal_(journal), folderFd_(folderFd), besideName_(BesideJournalName(fileName)) {}

JournalEntry::~JournalEntry() {
  if (!written_ || done_) return;
  // A durable record that was not closed may stand for a damaged file.
  durable_ ? Leave() : Close();
}

bool JournalEntry::Write(const std::string& bytes) {
  if (!written_) {
    CommitJournal& j = journal_;
    if (!j.file_.Valid() && j.state_.Valid()) {
      // A name of its own for each run: a later run can tell a live run's
      // journal by its lock.
      for (int tries = 0; tries < 8 && !j.file_.Valid(); ++tries) {
        j.name_ = FreshJournalName();
        j.file_ = UniqueFd(sys::OpenAt(j.state_.Get(), j.name_, O_RDWR | O_CREAT | O_EXCL, kOwnerOnly));
        if (!j.file_.Valid() && errno != EEXIST) break;
      }
      if (j.file_.Valid() && (sys::LockExclusive(j.file_.Get()) != 0 || !j.PutOnDisk())) {
        sys::UnlinkAt(j.state_.Get(), j.name_);
        j.file_.Reset();
      }
      if (!j.file_.Valid()) j.state_.Reset();  // it cannot be written: beside each file from now on
    }
    if (!j.file_.Valid()) {
      // A record beside the file left by an earlier run was read before the
      // file was taken; what remains of it is of no use.
      sys::UnlinkAt(folderFd_, besideName_);
      beside_ = UniqueFd(sys::OpenAt(folderFd_, besideName_, O_RDWR | O_CREAT | O_EXCL, kOwnerOnly));
      if (!beside_.Valid()) return false;
    }
    offset_ = beside_.Valid() ? 0 : j.next_;
    written_ = true;
  }
  const int fd = beside_.Valid() ? beside_.Get() : journal_.file_.Get();
  if (!WriteAll(fd, bytes, offset_)) return false;
  length_ = bytes.size();
  return true;
}

bool JournalEntry::Note(const CommitRecord& record) { return Write(EncodeRecord(record)); }

bool JournalEntry::MakeDurable(const CommitRecord& record) {
  if (!Write(EncodeRecord(record))) return false;
  durable_ = true;
  if (beside_.Valid()) return sys::Fdatasync(beside_.Get()) == 0 && sys::Fsync(folderFd_) == 0;
  CommitJournal& j = journal_;
  if (sys::Fdatasync(j.file_.Get()) != 0) return false;
  // The journal's own name must outlast a power cut too, once.
  if (!j.nameDurable_ && sys::Fsync(j.state_.Get()) != 0) return false;
  j.nameDurable_ = true;
  return true;
}

bool JournalEntry::WriteAhead(const CommitRecord& record, int flushed) {
  CommitJournal& j = journal_;
  const std::string bytes = EncodeRecord(record);
  const bool rides = !beside_.Valid() && j.file_.Valid() && offset_ + bytes.size() <= j.onDisk_ &&
                     sys::OnOneLocalDisk(j.file_.Get(), flushed);
  if (!rides) return MakeDurable(record);
  if (!Write(bytes)) return false;
  durable_ = true;
  riding_ = true;
  sys::StartWriteback(j.file_.Get(), static_cast<off_t>(offset_), static_cast<off_t>(length_));
  return true;
}

bool JournalEntry::Landed() {
  if (!riding_) return true;
  riding_ = false;
  return sys::WaitWritten(journal_.file_.Get(), static_cast<off_t>(offset_), static_cast<off_t>(length_)) == 0;
}

void JournalEntry::Close() {
  done_ = true;
  if (beside_.Valid()) {
    sys::UnlinkAt(folderFd_, besideName_);
    beside_.Reset();
    return;
  }
  CloseRecordAt(journal_.file_.Get(), offset_);
  // The next record may take this one's place.
  journal_.next_ = offset_;
}

void JournalEntry::Leave() {
  done_ = true;
  if (beside_.Valid()) {
    beside_.Reset();
    return;
  }
  ++journal_.leftOpen_;
  journal_.next_ = offset_ + length_;
}

}  // namespace engine
