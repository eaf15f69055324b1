// The guest kernel the disk series run their drivers in: it boots, runs a
// test binary of this build, and has the drivers and targets they need.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/guest_test.h"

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

}  // namespace
