// What the numbers a record gives still name after its disk was mounted
// again: on another device (a USB disk or an image after a reboot), or,
// where inode numbers do not last (FAT and the like), with new ones.
#pragma once

#include <sys/stat.h>

#include "engine/files/own_files.h"
#include "engine/journal/commit_record.h"

namespace engine {

class RecordedNumbers {
 public:
  // `folderFd`: the record's folder, open.
  RecordedNumbers(const CommitRecord& r, int folderFd);

  // Whether `info` is the file the record names by `key`: its inode, on
  // the file system the record names. That file system is known by its
  // lasting identity where it has one; its device number alone proves
  // nothing either way. A copy on another file system keeps its device.
  bool Names(const FileKey& key, const struct stat& info) const;
  // Whether a file on the record's file system that its numbers no longer
  // name may still be the one, told by its place and content alone.
  bool MayBeRenumbered(const FileKey& key) const { return !r_.inodesLast && key.device == r_.device; }

 private:
  const CommitRecord& r_;
  dev_t device_ = 0;  // of the folder's file system now
  bool sameSystem_ = false;
};

}  // namespace engine
