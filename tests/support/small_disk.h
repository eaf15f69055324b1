// A small tmpfs mounted for the scope, so that its room is small and still
// (root only).
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>

#include <string>
#include <utility>

namespace test_support {

class SmallDisk {
 public:
  explicit SmallDisk(std::string path, const char* options = "size=64k") : path_(std::move(path)) {
    mounted_ = mkdir(path_.c_str(), 0700) == 0 && mount("tmpfs", path_.c_str(), "tmpfs", 0, options) == 0;
  }
  // Detached, not unmounted: a program that another test thread started at
  // the same moment may hold a descriptor into this disk for a while.
  ~SmallDisk() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool Mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace test_support
