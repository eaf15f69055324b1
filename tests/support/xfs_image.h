// An XFS image mounted for the scope, a file system that shares blocks
// between a file and its copy (root, xfsprogs and a loop device only).
#pragma once

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/loop_lock.h"

namespace test_support {

class XfsImage {
 public:
  // Mounts a fresh image of `size` (sparse) at `mountPoint`, made here;
  // the image lies at `image`.
  XfsImage(std::string image, std::string mountPoint, const std::string& size = "320M")
      : mountPoint_(std::move(mountPoint)) {
    if (::geteuid() != 0 || ::mkdir(mountPoint_.c_str(), 0755) != 0) return;
    const std::string make = "truncate -s " + size + " '" + image + "' && mkfs.xfs -q -f '" + image + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) return;
    const LoopLock taking;
    mounted_ = std::system(("mount -o loop '" + image + "' '" + mountPoint_ + "' 2>/dev/null").c_str()) == 0;
  }
  ~XfsImage() {
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
  }
  XfsImage(const XfsImage&) = delete;
  XfsImage& operator=(const XfsImage&) = delete;
  bool Mounted() const { return mounted_; }
  static constexpr const char* kWhyNot = "no XFS image could be mounted here (needs root, xfsprogs and a loop device)";

 private:
  std::string mountPoint_;
  bool mounted_ = false;
};

}  // namespace test_support
