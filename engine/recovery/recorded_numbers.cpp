#include "engine/recovery/recorded_numbers.h"

#include "engine/sys/system_calls.h"

namespace engine {

Sameness SamenessOf(const CommitRecord& r, std::uint64_t identity) {
  if (!NamesFileSystem(r) || identity == 0) return Sameness::kUnknown;
  return identity == r.fileSystem ? Sameness::kSame : Sameness::kOther;
}

RecordedNumbers::RecordedNumbers(const CommitRecord& r, int folderFd) : r_(r) {
  struct stat folder {};
  if (sys::Fstat(folderFd, folder) != 0) return;
  sameDevice_ = folder.st_dev == r.device;
  system_ = SamenessOf(r, FileSystemIdentity(folderFd));
}

bool RecordedNumbers::Names(const FileKey& key, const struct stat& info) const {
  if (key.inode == 0 || info.st_ino != key.inode) return false;
  if (key.device != r_.device) return info.st_dev == key.device;
  if (!r_.inodesLast) return false;
  // The same device proves nothing against another lasting identity; a
  // new one, nothing without the same identity.
  return info.st_dev == key.device ? system_ != Sameness::kOther : system_ == Sameness::kSame;
}

}  // namespace engine
