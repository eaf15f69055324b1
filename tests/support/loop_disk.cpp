#include "tests/support/loop_disk.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/support/loop_lock.h"

namespace test_support {
namespace {

bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The first line a command prints, "" when it fails.
std::string Output(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return "";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  // pclose stands first so that the child is reaped even when no line was read.
  if (::pclose(pipe) != 0 || !read) return "";
  std::string text(line);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Keeps spaces and $ in a path from the shell; the path must hold no single quote of its own.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The exit code of a check of the image, 8 when it did not run.
int Check(const std::string& command, const std::string& image) {
  // 8 has a bit outside the 3 that MountInstead masks away, so a check that never ran counts as a
  // failed one.
  const int status = std::system((command + Quoted(image) + " >/dev/null 2>&1").c_str());
  return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : 8;
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

// Each step of the chain runs only if those before it passed, so whyNot_ names the first obstacle.
// The kind is kept by reference and must outlive the disk.
LoopDisk::LoopDisk(const FileSystemKind& kind, std::string image, std::string mountPoint)
    : kind_(kind), image_(std::move(image)), mountPoint_(std::move(mountPoint)) {
  const std::string make = kind_.make;
  const std::string tool = make.substr(0, make.find(' '));
  if (::geteuid() != 0) {
    whyNot_ = "needs root to mount an image";
  } else if (::access("/dev/loop-control", R_OK | W_OK) != 0) {
    whyNot_ = "no loop devices here (/dev/loop-control)";
  } else if (!Run("command -v " + tool)) {
    whyNot_ = tool + " is not installed";
  } else if (!Run("truncate -s " + std::string(kind_.size) + " " + Quoted(image_) + " && " + make + " " +
                  Quoted(image_))) {
    whyNot_ = tool + " failed";
  } else if (AttachFree(image_)) {
    Mount();
  }
}

LoopDisk::~LoopDisk() {
  // A lazy unmount succeeds even with files still open there; Linux then puts off clearing the
  // device until its last user lets go.
  if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
  if (!device_.empty()) {
    const Fd device(::open(device_.c_str(), O_RDWR | O_CLOEXEC));
    ::ioctl(device.Get(), LOOP_CLR_FD, 0);
  }
}

bool LoopDisk::Mount() {
  mounted_ = ::mount(device_.c_str(), mountPoint_.c_str(), kind_.type, 0, kind_.options) == 0;
  whyNot_ = mounted_ ? "" : std::string(kind_.name) + " on " + device_ + " does not mount: " + std::strerror(errno);
  return mounted_;
}

bool LoopDisk::CopyTo(const std::string& copy) const {
  // The file system stays mounted and is not flushed here, so writes it has not yet sent to the
  // device are missing from the clone, as after a power cut.
  const Fd from(::open(image_.c_str(), O_RDONLY | O_CLOEXEC));
  const Fd to(::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  return from.Get() >= 0 && to.Get() >= 0 && ::ioctl(to.Get(), FICLONE, from.Get()) == 0;
}

bool LoopDisk::Unmount() {
  if (!mounted_) return true;
  // Without MNT_DETACH a busy mount refuses, so the device never changes images under a file
  // system still in use.
  mounted_ = ::umount2(mountPoint_.c_str(), 0) != 0;
  if (mounted_) whyNot_ = mountPoint_ + " does not unmount: " + std::strerror(errno);
  return !mounted_;
}

bool LoopDisk::AttachFree(const std::string& image) {
  const LoopLock taking;
  // Another test may take the same free device at once: then the next.
  std::string device;
  for (int attempt = 0; attempt < 5 && device.empty(); ++attempt) device = Output("losetup -f --show " + Quoted(image));
  if (device.empty()) {
    whyNot_ = "no free loop device";
    return false;
  }
  // Set only on success: after a failure the disk still knows its old device and image.
  device_ = device;
  image_ = image;
  return true;
}

bool LoopDisk::AttachElsewhere(const std::string& image) {
  // Taken while the old one is still held, so that it is another.
  const std::string old = device_;
  if (!AttachFree(image)) return false;
  const Fd device(::open(old.c_str(), O_RDWR | O_CLOEXEC));
  ::ioctl(device.Get(), LOOP_CLR_FD, 0);
  return true;
}

bool LoopDisk::Attach(const std::string& image) {
  const LoopLock takingBack;
  const Fd file(::open(image.c_str(), O_RDWR | O_CLOEXEC));
  {
    // This scope closes the descriptor before the device is asked for again, as clearing completes
    // only when the last one is closed.
    const Fd device(::open(device_.c_str(), O_RDWR | O_CLOEXEC));
    if (device.Get() < 0 || file.Get() < 0 || ::ioctl(device.Get(), LOOP_CLR_FD, 0) != 0) {
      whyNot_ = device_ + " could not take " + image + ": " + std::strerror(errno);
      return false;
    }
  }
  // The device is free between the two calls, but taken by no other test
  // under the lock; it may still be running down.
  for (int attempt = 0; attempt < 250; ++attempt) {
    const Fd device(::open(device_.c_str(), O_RDWR | O_CLOEXEC));
    if (::ioctl(device.Get(), LOOP_SET_FD, file.Get()) == 0) {
      image_ = image;
      return true;
    }
    // EBUSY means the old image is still being let go: up to 250 tries 20 ms apart, about 5
    // seconds. Another error will not pass by waiting.
    if (errno != EBUSY) break;
    ::usleep(20000);
  }
  whyNot_ = device_ + " could not be had again for " + image;
  return false;
}

bool LoopDisk::MountInstead(const std::string& image, bool elsewhere, const std::string& at) {
  if (!Unmount()) return false;
  if (!at.empty()) mountPoint_ = at;
  checkNote_.clear();
  if (kind_.checkedAtStart) {
    // As a start does: a check that fixes what it can alone, and where it
    // cannot, the user's own full check.
    if ((Check("e2fsck -p ", image) & ~3) != 0) {
      checkNote_ = "the start's check (e2fsck -p) stopped for a manual one";
      if ((Check("e2fsck -fy ", image) & ~3) != 0) checkNote_ += ", which could not mend it";
    }
  }
  if (!(elsewhere ? AttachElsewhere(image) : Attach(image))) return false;
  return Mount();
}

}  // namespace test_support
