// Loop devices are shared by every test that runs at once. A test that
// frees its device to put another image on it holds this lock from the
// one step to the other, and so does every test while it takes a free
// one: no test takes a device another is about to take back.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace test_support {

class LoopLock {
 public:
  LoopLock() : fd_(::open("/tmp/wisselmax-tests-loop.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~LoopLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  int fd_;
};

}  // namespace test_support
