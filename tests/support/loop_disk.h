// A file system image on a loop device, mounted at a folder (root only).
// The image can be copied at any moment as the device holds it, in one
// step, by a clone of its blocks (the image must lie on a file system that
// shares blocks, such as XfsImage), and a copy put on the same device and
// mounted at the same point in its place: the disk as it comes back after
// a power cut at that moment, its log replayed by the mount.
#pragma once

#include <string>

namespace test_support {

struct FileSystemKind {
  const char* id;               // as a test's name names it
  const char* name;             // as a failure names it
  const char* type;             // for mount(2)
  const char* make;             // the command that makes it, the image's path appended
  const char* size;             // of the image, sparse
  const char* options;          // for mount(2)
  bool checkedAtStart = false;  // no journal: a start checks it (e2fsck -p) before mounting it
};

class LoopDisk {
 public:
  // Makes the file system in `image` and mounts it at `mountPoint`, a
  // folder there already.
  LoopDisk(const FileSystemKind& kind, std::string image, std::string mountPoint);
  ~LoopDisk();
  LoopDisk(const LoopDisk&) = delete;
  LoopDisk& operator=(const LoopDisk&) = delete;

  // "" when mounted, else why not, in one line.
  const std::string& WhyNot() const { return whyNot_; }
  const std::string& Device() const { return device_; }

  // The image as the device holds it now, cloned to `copy`.
  bool CopyTo(const std::string& copy) const;
  bool Unmount();
  // Unmounted cleanly and mounted again: a disk as a new start finds it.
  bool Remount() { return Unmount() && Mount(); }
  // Puts `image` on the same device in place of the one there and mounts
  // it, checked first where a start would check it; false, with WhyNot(),
  // when it does not mount. `elsewhere`: on another loop device, as a disk
  // can come back after a reboot; `at`: at that folder from now on, as a
  // desktop mounts a disk under its label.
  bool MountInstead(const std::string& image, bool elsewhere = false, const std::string& at = "");
  // What the check before the last mount had to do, "" for nothing.
  const std::string& CheckNote() const { return checkNote_; }

 private:
  bool Attach(const std::string& image);
  bool AttachElsewhere(const std::string& image);
  bool AttachFree(const std::string& image);
  bool Mount();

  const FileSystemKind& kind_;
  std::string image_;
  std::string mountPoint_;
  std::string device_;
  std::string whyNot_;
  std::string checkNote_;
  bool mounted_ = false;
};

}  // namespace test_support
