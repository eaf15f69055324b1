// The guest kernel the disk series run their drivers in: it boots, runs a
// test binary of this build, and has the drivers and targets they need.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/guest_test.h"
#include "tests/support/traced_child.h"

namespace {

std::string Output(const char* command) {
  std::string out;
  if (FILE* pipe = ::popen(command, "r")) {
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) out.append(block, got);
    ::pclose(pipe);
  }
  return out;
}

TEST(GuestKernel, HasTheDriversAndTargetsOfTheDiskSeries) {
  if (!test_support::InGuestKernel()) {
    if (const std::string why = test_support::GuestKernelWhyNot(); !why.empty()) GTEST_SKIP() << why;
    test_support::RunThisTestInGuest();
    return;
  }
  std::ifstream known("/proc/filesystems");
  const std::string systems((std::istreambuf_iterator<char>(known)), std::istreambuf_iterator<char>());
  for (const char* type : {"vfat", "msdos", "ext4", "xfs", "btrfs"}) {
    EXPECT_NE(systems.find(std::string("\t") + type + "\n"), std::string::npos) << type;
  }
  const std::string targets = Output("dmsetup targets 2>&1");
  for (const char* target : {"log-writes", "flakey"}) EXPECT_NE(targets.find(target), std::string::npos) << targets;
}

// The tests' tracer sees each call its child enters once, with its
// arguments, here and in the guest, whose kernel refuses to say by itself
// which stop is an entry.
TEST(GuestKernel, TracesEachCallOfAChildOnce) {
  int writes = 0;
  int fd = -1;
  const int code = test_support::RunTraced(
      [] {
        const int null = ::open("/dev/null", O_WRONLY);
        for (int i = 0; i < 3; ++i) {
          if (::syscall(SYS_write, null, "abc", 3) != 3) return 1;
        }
        return null;
      },
      [&](const test_support::EnteredCall& call) {
        if (call.number != SYS_write || call.args[2] != 3) return;
        ++writes;
        fd = call.Fd(0);
      });
  EXPECT_GT(code, 2);
  EXPECT_EQ(fd, code);
  EXPECT_EQ(writes, 3);
  if (test_support::InGuestKernel() || !test_support::GuestKernelWhyNot().empty()) return;
  test_support::RunThisTestInGuest();
}

}  // namespace
