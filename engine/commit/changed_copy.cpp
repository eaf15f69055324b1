#include "engine/commit/changed_copy.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/files/file_copy.h"
#include "engine/sys/system_calls.h"
#include "engine/sys/unique_fd.h"

namespace engine {
namespace {

// The first of the changed copies' names of `name` that `take` can give,
// trying the next only while it says the last is taken (EEXIST); "",
// errno set, when none is free or a try fails otherwise.
template <typename Take>
std::string FirstFreeName(const std::string& name, Take take) {
  for (int n = 1; n <= kMostChangedCopies; ++n) {
    const std::string copyName = ChangedCopyName(name, n);
    if (take(copyName)) return copyName;
    if (errno != EEXIST) break;
  }
  return "";
}

}  // namespace

bool KeepChangedCopy(int at, const std::string& name, int fileFd) {
  struct stat now {};
  if (sys::Fstat(fileFd, now) != 0) return false;
  // The owner's alone until it takes the file's own bits.
  UniqueFd copy(sys::OpenUnnamedAt(at, ChangedCopyName(name), kOwnerOnly));
  std::string madeAs;  // its name, where it cannot be made without one
  if (!copy.Valid() && sys::WithoutUnnamedFiles(errno)) {
    madeAs = FirstFreeName(name, [&](const std::string& copyName) {
      copy = UniqueFd(sys::OpenAt(at, copyName, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, kOwnerOnly));
      return copy.Valid();
    });
  }
  if (!copy.Valid()) return false;
  bool shared = false;
  const auto linked = [&] {
    return !FirstFreeName(name, [&](const std::string& copyName) {
              return sys::LinkAt(copy.Get(), at, copyName) == 0;
            }).empty();
  };
  // A name given after the copy's flush holds the copy whole on the disk
  // only once the copy is flushed again (a link's count; on FAT the size
  // in the folder's entry), and the entry only once its folder is.
  const bool whole = CloneInto(fileFd, now, copy.Get(), shared) && sys::Fsync(copy.Get()) == 0 &&
                     (!madeAs.empty() || (linked() && sys::Fsync(copy.Get()) == 0));
  if (!whole) {
    const int error = errno;
    // Only a name this call made goes.
    if (!madeAs.empty()) sys::UnlinkAt(at, madeAs);
    errno = error;
    return false;
  }
  return sys::Fsync(at) == 0;
}

}  // namespace engine
