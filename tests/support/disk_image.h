// A disk image made and mounted for the scope, as XfsImage does it, for
// the file systems a FUSE daemon serves as well as the kernel's (root
// only). A daemon runs in the foreground as a child of the test, so that
// an unmount can wait for it to end, and everything it wrote is in the
// image before it is mounted again.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/loop_lock.h"

extern char** environ;

namespace test_support {

// How one kind of disk is made and mounted. In the commands "$IMAGE",
// "$DEVICE" (a loop device over the image) and "$MOUNT" stand for the
// paths.
struct DiskKind {
  std::string make;                // a shell command
  std::vector<std::string> mount;  // a program and its arguments
  bool daemon = false;             // the mount program serves the disk until it is unmounted
  bool loopDevice = false;         // the mount program wants a block device
};

class DiskImage {
 public:
  DiskImage(const DiskKind& kind, std::string image, std::string mountPoint)
      : kind_(kind), image_(std::move(image)), mountPoint_(std::move(mountPoint)) {
    if (::geteuid() != 0 || ::mkdir(mountPoint_.c_str(), 0755) != 0) return;
    std::string make = kind_.make;
    Substitute(make);
    if (std::system(make.c_str()) != 0 || (kind_.loopDevice && !AttachLoop())) return;
    Mount();
  }
  ~DiskImage() {
    Unmount();
    if (device_.empty()) return;
    [[maybe_unused]] const int detached = std::system(("losetup -d '" + device_ + "'").c_str());
  }
  DiskImage(const DiskImage&) = delete;
  DiskImage& operator=(const DiskImage&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& MountPoint() const { return mountPoint_; }

  // Unmounts the disk, all it holds written to the image, and mounts it
  // again, as a user who pulls a stick out and puts it back.
  bool Remount() {
    Unmount();
    Mount();
    return mounted_;
  }

 private:
  void Substitute(std::string& text) const {
    for (const auto& [name, value] : {std::pair<std::string, const std::string&>{"$IMAGE", image_},
                                      {"$DEVICE", device_},
                                      {"$MOUNT", mountPoint_}}) {
      for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
      }
    }
  }

  bool AttachLoop() {
    const LoopLock taking;
    FILE* out = ::popen(("losetup -f --show '" + image_ + "'").c_str(), "r");
    if (!out) return false;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    ::pclose(out);
    device_ = read ? line : "";
    device_.erase(device_.find_last_not_of('\n') + 1);
    return !device_.empty();
  }

  bool OnItsOwnDevice() const {
    struct stat point {};
    struct stat parent {};
    return ::stat(mountPoint_.c_str(), &point) == 0 && ::stat((mountPoint_ + "/..").c_str(), &parent) == 0 &&
           point.st_dev != parent.st_dev;
  }

  void Mount() {
    std::vector<std::string> args = kind_.mount;
    for (std::string& arg : args) Substitute(arg);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // A kernel driver's mount takes a free loop device of its own.
    const std::optional<LoopLock> taking = kind_.daemon ? std::nullopt : std::make_optional<LoopLock>();
    const bool spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!spawned) return;
    if (!kind_.daemon) {
      int status = 0;
      mounted_ = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
      return;
    }
    daemon_ = pid;
    for (int waited = 0; waited < 5000 && !mounted_ && !Reaped(); waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      mounted_ = OnItsOwnDevice();
    }
    if (!mounted_) EndDaemon(0);
  }

  bool Reaped() {
    if (daemon_ > 0 && ::waitpid(daemon_, nullptr, WNOHANG) == daemon_) daemon_ = -1;
    return daemon_ < 0;
  }

  void Unmount() {
    if (mounted_) {
      // Busy for a moment while a killed program's files are released.
      for (int tries = 0; tries < 100 && ::umount2(mountPoint_.c_str(), 0) != 0 && errno == EBUSY; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (OnItsOwnDevice()) ::umount2(mountPoint_.c_str(), MNT_DETACH);
      mounted_ = false;
    }
    if (daemon_ > 0) EndDaemon(10000);
  }

  // A daemon unmounted ends by itself once it has written all it holds.
  void EndDaemon(int graceMs) {
    for (int waited = 0; waited < graceMs && !Reaped(); waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (Reaped()) return;
    ::kill(daemon_, SIGKILL);
    ::waitpid(daemon_, nullptr, 0);
    daemon_ = -1;
  }

  DiskKind kind_;
  std::string image_;
  std::string mountPoint_;
  std::string device_;
  pid_t daemon_ = -1;
  bool mounted_ = false;
};

}  // namespace test_support
