#include "engine/commit/work_file.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "common/vocabulary.h"
#include "engine/files/file_copy.h"
#include "engine/files/run_time_error.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The live work file's folder, for the step that removes it when a signal
// ends the program.
volatile sig_atomic_t g_workFolder = -1;

}  // namespace

bool WorkFile::Take() {
  directory_ = OpenFolder("");
  if (!directory_.fd.Valid()) RaiseErrno(errno);
  const int at = directory_.fd.Get();
  const std::string name(kWorkFileName);
  constexpr int kFlags = O_RDWR | O_NONBLOCK;
  fd_ = UniqueFd(sys::OpenAt(at, name, kFlags | O_CREAT | O_EXCL, kOwnerOnly));
  const bool made = fd_.Valid();
  if (!made) {
    // A link, a directory, or one that an earlier run left.
    if (errno != EEXIST) RaiseErrno(errno == ELOOP ? EACCES : errno);
    struct stat found {};
    if (sys::FstatAt(at, name, found) != 0) RaiseErrno(errno);
    if (!IsReusableOwnFile(found)) throw RunTimeError(common::error::kAccess);
    fd_ = UniqueFd(sys::OpenAt(at, name, kFlags));
    if (!fd_.Valid()) RaiseErrno(errno == ELOOP ? EACCES : errno);
  }
  if (sys::LockExclusive(fd_.Get()) != 0) {
    const int error = errno;
    fd_.Reset();
    if (error == EWOULDBLOCK) return false;
    RaiseErrno(error);
  }
  if (sys::Fstat(fd_.Get(), info_) != 0) RaiseErrno(errno);
  // What was opened must be what was looked at.
  if (!made && !IsReusableOwnFile(info_)) {
    fd_.Reset();
    throw RunTimeError(common::error::kAccess);
  }
  // Where the file system keeps no modes, the work file has the mode the
  // mount gives every file there.
  if ((info_.st_mode & 07777) != kOwnerOnly && !SetModeWherePossible(fd_.Get(), kOwnerOnly)) RaiseErrno(errno);
  if (info_.st_size != 0 && sys::Ftruncate(fd_.Get(), 0) != 0) RaiseErrno(errno);
  g_workFolder = at;
  return true;
}

void WorkFileRemoveOnSignal() {
  const int folder = g_workFolder;
  g_workFolder = -1;
  // Straight to the system: the seam is no place for a signal handler.
  if (folder >= 0) ::unlinkat(folder, kWorkFileName.data(), 0);
}

void WorkFile::Empty() const { sys::Ftruncate(fd_.Get(), 0); }

void WorkFile::Remove() {
  if (!fd_.Valid()) return;
  g_workFolder = -1;
  const int failed = sys::UnlinkAt(directory_.fd.Get(), std::string(kWorkFileName)) != 0 ? errno : 0;
  fd_.Reset();
  if (failed != 0 && failed != ENOENT) RaiseErrno(failed);
}

WorkFile::~WorkFile() {
  if (!fd_.Valid()) return;
  g_workFolder = -1;
  sys::UnlinkAt(directory_.fd.Get(), std::string(kWorkFileName));
}

std::string KeptCopy::ChooseName() {
  for (int n = 1; n <= kMostKeptCopies; ++n) {
    const std::string name = KeptCopyName(n);
    struct stat info {};
    if (sys::FstatAt(work_.Directory().fd.Get(), name, info) != 0 && errno == ENOENT) return name_ = name;
  }
  return name_ = "";
}

bool KeptCopy::Create() {
  if (ChooseName().empty()) {
    errno = EEXIST;
    return false;
  }
  fd_ = UniqueFd(sys::OpenUnnamedAt(work_.Directory().fd.Get(), name_, kOwnerOnly));
  return Made();
}

bool KeptCopy::CreateNamed() {
  fd_ = UniqueFd(sys::OpenAt(work_.Directory().fd.Get(), name_, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, kOwnerOnly));
  named_ = fd_.Valid();
  return Made();
}

bool KeptCopy::Made() {
  struct stat made {};
  if (!fd_.Valid() || sys::Fstat(fd_.Get(), made) != 0) return false;
  key_ = KeyOf(made);
  return true;
}

bool KeptCopy::TakeName() {
  if (name_.empty()) {
    errno = EEXIST;
    return false;
  }
  named_ = linked_ = sys::LinkAt(fd_.Get(), work_.Directory().fd.Get(), name_) == 0;
  return named_;
}

bool KeptCopy::Flush() { return sys::Fsync(fd_.Get()) == 0; }

// A name given after the copy's flush holds the copy on the disk only once
// the copy is flushed again (ext2/3/4 without a journal would keep a name
// without its link; FAT keeps the size in the folder's entry). Only a
// linked copy took its name after its flush: one named as it was made
// (no unnamed files) had its one flush after the name.
bool KeptCopy::FlushName() { return (!linked_ || Flush()) && FlushFolder(); }

bool KeptCopy::FlushFolder() const { return sys::Fsync(work_.Directory().fd.Get()) == 0; }

bool KeptCopy::Drop() {
  if (!fd_.Valid()) return true;
  if (named_) {
    if (sys::UnlinkAt(work_.Directory().fd.Get(), name_) != 0 || !FlushFolder()) return false;
    named_ = false;
    // The space goes back at once, even if a reader still holds it open.
    sys::Ftruncate(fd_.Get(), 0);
  }
  fd_.Reset();
  return true;
}

KeptCopy::~KeptCopy() {
  if (!kept_) Drop();
}

}  // namespace engine
