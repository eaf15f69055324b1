// A test run once more inside a guest kernel (guest_kernel.h), for the
// drivers that only the guest has: the same test binary, filtered to the
// test, judged there and reported here.
#pragma once

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/support/guest_kernel.h"

namespace test_support {

// Its failures are added to the current test, and a skip there skips it.
inline void RunThisTestInGuest(GuestRun run = {}) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  char self[PATH_MAX] = {};
  const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
  char here[PATH_MAX] = {};
  if (length <= 0 || !::getcwd(here, sizeof here)) {
    ADD_FAILURE() << "this test binary cannot be found again for the guest";
    return;
  }
  run.command = {std::string(self, static_cast<std::size_t>(length)),
                 std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name(), "--gtest_color=no"};
  run.directory = here;
  const auto began = std::chrono::steady_clock::now();
  const GuestEnd end = RunInGuest(run);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  std::printf("[in a guest kernel, %lld ms]\n", static_cast<long long>(took.count()));
  if (end.ran && end.exitCode == 0 && end.output.find("[  SKIPPED ] 1 test") != std::string::npos) {
    // Its reason alone, as a skip here gives it: the lines between the
    // mark and the verdict.
    const std::string mark = ": Skipped\n";
    const std::size_t at = end.output.find(mark);
    const std::size_t from = at == std::string::npos ? end.output.size() : at + mark.size();
    const std::size_t to = end.output.find("\n[  SKIPPED ]", from);
    GTEST_SKIP() << "in the guest kernel: " << end.output.substr(from, to == std::string::npos ? 0 : to - from);
  }
  if (!end.ran || end.exitCode != 0 || end.output.find("[  PASSED  ] 1 test") == std::string::npos) {
    ADD_FAILURE() << "in the guest kernel (" << (end.ran ? "exit " + std::to_string(end.exitCode) : "did not run")
                  << "):\n"
                  << end.output;
    return;
  }
  // What the test printed there, for the log.
  std::fputs(end.output.c_str(), stdout);
}

}  // namespace test_support
