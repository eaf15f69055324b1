// A piece of a test run in a child process that stops at every system
// call it makes, so that the test can act at that moment (copy a disk
// image, say) while the child waits; the child runs the same code as it
// would in the test itself.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct EnteredCall {
  pid_t pid;
  long number;  // SYS_fsync, ...
  std::array<std::uint64_t, 6> args;

  int Fd(int arg) const { return static_cast<int>(args[static_cast<std::size_t>(arg)]); }
  // The file the child's descriptor is open on; false when it has none.
  bool StatOf(int fd, struct stat& info) const;
  std::string PathOf(int fd) const;
  // The descriptors the child holds open.
  std::vector<int> OpenFds() const;
  // The 64-bit word at `address` in the child.
  std::uint64_t WordAt(std::uint64_t address) const;
};

// Runs `body` in a child traced by this process, which `atCall` shows each
// system call the child enters, before it runs. Gives what `body` returned,
// or -1 when the child could not be traced or did not end by itself. The
// child leaves by _exit: no exit handler of the test runs twice.
int RunTraced(const std::function<int()>& body, const std::function<void(const EnteredCall&)>& atCall);

}  // namespace test_support
