/*
 * Copies an open file's present contents beside it, flushing the bytes first and the folder with
 * the new name last.
 */
#include "engine/commit/changed_copy.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/files/file_copy.h"
#include "engine/sys/system_calls.h"
#include "engine/sys/unique_fd.h"

namespace engine {

bool KeepChangedCopy(int at, const std::string& name, int fileFd) {
  const std::string copyName = ChangedCopyName(name);
  struct stat now {};
  if (sys::Fstat(fileFd, now) != 0) return false;
  // The owner's alone until it takes the file's own bits.
  UniqueFd copy(sys::OpenUnnamedAt(at, copyName, kOwnerOnly));
  const bool namedAtOnce = !copy.Valid() && sys::WithoutUnnamedFiles(errno);
  if (namedAtOnce) copy = UniqueFd(sys::OpenAt(at, copyName, O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, kOwnerOnly));
  if (!copy.Valid()) return false;
  bool shared = false;
  // An unnamed copy is linked only after its flush, so a failure before that leaves no name to
  // remove.
  const bool whole = CloneInto(fileFd, now, copy.Get(), shared) && sys::Fsync(copy.Get()) == 0 &&
                     (namedAtOnce || sys::LinkAt(copy.Get(), at, copyName) == 0);
  if (!whole) {
    // The unlink below can overwrite errno, which the caller is promised.
    const int error = errno;
    // Only a name this call made goes.
    if (namedAtOnce) sys::UnlinkAt(at, copyName);
    errno = error;
    return false;
  }
  // If this fails, the copy still stands under its name.
  return sys::Fsync(at) == 0;
}

}  // namespace engine
