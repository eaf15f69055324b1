// What the numbers a record gives still name after its disk was mounted
// again: on another device (a USB disk or an image after a reboot), or,
// where inode numbers do not last (FAT and the like), with new ones.
#pragma once

#include <sys/stat.h>

#include "engine/files/own_files.h"
#include "engine/journal/commit_record.h"

namespace engine {

// Whether a folder's file system is the one a record names.
enum class Sameness {
  kSame,     // by the lasting identity both have
  kOther,    // by the lasting identities they have
  kUnknown,  // one of them has none
};

class RecordedNumbers {
 public:
  // `folderFd`: the folder the record is resolved in, open.
  RecordedNumbers(const CommitRecord& r, int folderFd);

  Sameness System() const { return system_; }
  // Whether the folder is on the record's file system for all that can be
  // told: the same lasting identity, or, without one, the same device.
  bool SameDisk() const { return system_ == Sameness::kSame || (system_ == Sameness::kUnknown && sameDevice_); }
  // Whether `info` is the file the record names by `key`: its inode on the
  // record's file system, where inode numbers outlast a mount. A copy on
  // another file system (the kept copy's folder) keeps its device.
  bool Names(const FileKey& key, const struct stat& info) const;
  // Whether a file on the record's file system that its numbers do not
  // name may still be the one, told by its place and content alone: the
  // numbers do not last, or the file system is not known for sure.
  bool MayBeRenumbered(const FileKey& key) const {
    return key.device == r_.device && (!r_.inodesLast || system_ != Sameness::kSame);
  }

 private:
  const CommitRecord& r_;
  Sameness system_ = Sameness::kUnknown;
  bool sameDevice_ = false;
};

// Whether the file system of lasting identity `identity`
// (FileSystemIdentity; 0 for none) is the one the record names.
Sameness SamenessOf(const CommitRecord& r, std::uint64_t identity);

}  // namespace engine
