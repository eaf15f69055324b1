#include "engine/commit/pending_backup.h"

#include <cerrno>

#include "engine/files/file_copy.h"
#include "engine/sys/system_calls.h"

namespace engine {

PendingBackup::PendingBackup(int folderFd, std::string name)
    : folder_(folderFd), name_(std::move(name)), hidden_(HiddenNameOf(name_)) {}

PendingBackup::~PendingBackup() {
  if (!named_ || placed_) return;
  // Only the copy itself, should another name have taken its place.
  RemoveNameIf(folder_, hidden_, [this](const struct stat& left) { return IsSoleNameOf(left, key_); });
}

bool PendingBackup::Acceptable(const struct stat& source) const {
  struct stat existing {};
  if (sys::FstatAt(folder_, name_, existing) != 0) return true;
  return S_ISREG(existing.st_mode) && !IsReadOnly(existing) && !SameFile(existing, source);
}

bool PendingBackup::ClearHiddenName() const {
  // Only a copy of the user's own that nothing else links to goes; the
  // file's lock says that no live run is making it.
  return RemoveNameIf(folder_, hidden_, IsSoleOwnFile);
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
  if (!named_) {
    if (!ClearHiddenName() || sys::LinkAt(fd_.Get(), folder_, hidden_) != 0) return false;
    named_ = true;
  }
  if (sys::RenameAt(folder_, hidden_, folder_, name_) != 0) return false;
  placed_ = true;
  // The copy took its name after its flush, linked or renamed: the name
  // holds the copy whole on the disk only once the copy is flushed again.
  // FAT keeps a file's size and first cluster in its folder's entry, and a
  // rename writes a new entry without them; without a journal, ext2/3/4
  // keep a link's count only in the file. The entry itself is durable once
  // its folder is flushed.
  return Flush() && sys::Fsync(folder_) == 0;
}

}  // namespace engine
