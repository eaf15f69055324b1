#include "engine/internal/pending_backup.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>

#include "engine/internal/file_copy.h"
#include "engine/internal/system_calls.h"

namespace engine {
namespace {

// ".NAME.new": the name cut where it would pass the longest name a
// directory entry may have.
std::string HiddenNameOf(const std::string& name) {
  constexpr std::string_view kSuffix = ".new";
  return "." + name.substr(0, NAME_MAX - 1 - kSuffix.size()) + std::string(kSuffix);
}

}  // namespace

PendingBackup::PendingBackup(int folderFd, std::string name)
    : folder_(folderFd), name_(std::move(name)), hidden_(HiddenNameOf(name_)) {}

PendingBackup::~PendingBackup() {
  if (fd_.Valid() && !placed_) sys::UnlinkAt(folder_, hidden_);
}

bool PendingBackup::Acceptable(const struct stat& source) const {
  struct stat existing {};
  if (sys::FstatAt(folder_, name_, existing) != 0) return true;
  return S_ISREG(existing.st_mode) && !IsReadOnly(existing) && !SameFile(existing, source);
}

bool PendingBackup::Write(int sourceFd, const struct stat& source) {
  constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK;
  fd_ = UniqueFd(sys::OpenAt(folder_, hidden_, kFlags, 0600));
  if (!fd_.Valid() && errno == EEXIST) {
    // Only a copy of the user's own that nothing else links to goes.
    struct stat left {};
    if (sys::FstatAt(folder_, hidden_, left) != 0 || !S_ISREG(left.st_mode) || left.st_nlink != 1 ||
        left.st_uid != ::geteuid() || sys::UnlinkAt(folder_, hidden_) != 0) {
      return false;
    }
    fd_ = UniqueFd(sys::OpenAt(folder_, hidden_, kFlags, 0600));
  }
  return fd_.Valid() && CopyInto(sourceFd, source, fd_.Get());
}

bool PendingBackup::Place() {
  struct stat made {};
  if (sys::Fsync(fd_.Get()) != 0 || sys::Fstat(fd_.Get(), made) != 0 ||
      sys::RenameAt(folder_, hidden_, folder_, name_) != 0) {
    return false;
  }
  placed_ = true;
  key_ = KeyOf(made);
  // A renamed directory entry is only durable once its directory is.
  return sys::Fsync(folder_) == 0;
}

}  // namespace engine
