#include "engine/recovery/recorded_numbers.h"

#include <sys/statvfs.h>

#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// An identity of the file system's own, not one made of its device number
// (as XFS and FAT give) or none at all.
bool Lasting(const CommitRecord& r) {
  return r.fileSystem != 0 && r.fileSystem != static_cast<std::uint64_t>(r.device);
}

}  // namespace

RecordedNumbers::RecordedNumbers(const CommitRecord& r, int folderFd) : r_(r) {
  struct stat folder {};
  struct statvfs system {};
  if (sys::Fstat(folderFd, folder) != 0) return;
  device_ = folder.st_dev;
  if (!Lasting(r)) {
    sameSystem_ = true;
    return;
  }
  sameSystem_ = sys::Fstatvfs(folderFd, system) == 0 && static_cast<std::uint64_t>(system.f_fsid) == r.fileSystem;
}

bool RecordedNumbers::Names(const FileKey& key, const struct stat& info) const {
  if (key.inode == 0 || info.st_ino != key.inode) return false;
  if (key.device != r_.device) return info.st_dev == key.device;
  return sameSystem_ && info.st_dev == device_;
}

}  // namespace engine
