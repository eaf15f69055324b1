#include "engine/commit/pending_backup.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "engine/sys/system_calls.h"

namespace engine {
namespace {

constexpr mode_t kOwnerOnly = 0600;

}  // namespace

std::string HiddenNameOf(const std::string& name) {
  constexpr std::string_view kSuffix = ".new";
  std::string hidden = ".";
  hidden.append(name, 0, NAME_MAX - 1 - kSuffix.size()).append(kSuffix);
  return hidden;
}

PendingBackup::PendingBackup(int folderFd, std::string name)
    : folder_(folderFd), name_(std::move(name)), hidden_(HiddenNameOf(name_)) {}

PendingBackup::~PendingBackup() {
  if (!named_ || placed_) return;
  // Only the copy itself, should another name have taken its place.
  struct stat left {};
  if (sys::FstatAt(folder_, hidden_, left) == 0 && KeyOf(left) == key_ && left.st_nlink == 1) {
    sys::UnlinkAt(folder_, hidden_);
  }
}

bool PendingBackup::Acceptable(const struct stat& source) const {
  struct stat existing {};
  if (sys::FstatAt(folder_, name_, existing) != 0) return true;
  return S_ISREG(existing.st_mode) && !IsReadOnly(existing) && !SameFile(existing, source);
}

bool PendingBackup::ClearHiddenName() const {
  // Only a copy of the user's own that nothing else links to goes; the
  // file's lock says that no live run is making it.
  struct stat left {};
  if (sys::FstatAt(folder_, hidden_, left) != 0) return errno == ENOENT;
  return IsSoleOwnFile(left) && sys::UnlinkAt(folder_, hidden_) == 0;
}

bool PendingBackup::Write(int sourceFd, const struct stat& source) {
  fd_ = UniqueFd(sys::OpenUnnamedAt(folder_, hidden_, kOwnerOnly));
  if (!fd_.Valid() && sys::WithoutUnnamedFiles(errno)) {
    // A file system without unnamed files: the copy is made under its
    // hidden name at once.
    if (!ClearHiddenName()) return false;
    fd_ = UniqueFd(sys::OpenAt(folder_, hidden_, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, kOwnerOnly));
    named_ = fd_.Valid();
  }
  struct stat made {};
  if (!fd_.Valid() || sys::Fstat(fd_.Get(), made) != 0) return false;
  key_ = KeyOf(made);
  return CloneInto(sourceFd, source, fd_.Get(), shared_);
}

bool PendingBackup::Flush() { return sys::Fsync(fd_.Get()) == 0; }

bool PendingBackup::Place() {
  const bool linked = !named_;
  if (linked) {
    if (!ClearHiddenName() || sys::LinkAt(fd_.Get(), folder_, hidden_) != 0) return false;
    named_ = true;
  }
  if (sys::RenameAt(folder_, hidden_, folder_, name_) != 0) return false;
  placed_ = true;
  // A copy linked after its flush has its link count on the disk only once
  // it is flushed again (without a journal, ext2/3/4 would otherwise keep
  // a name whose file has no link); a directory entry only once its
  // directory is.
  return (!linked || Flush()) && sys::Fsync(folder_) == 0;
}

}  // namespace engine
