// Faults injected into the C library calls of the real program with
// fiu-run (Debian's fiu-utils): the directory reads, open, close, pread,
// pwrite, ftruncate, fsync and unlink fail with ENOSPC, EIO or EACCES, or
// a pread or pwrite comes back short, once (the first such call of the
// run) or at every call from the start of the run; and a malloc fails once. The terminal's own
// reads and writes are left alone. Each run must end as a clean run does,
// or with the error box showing the errno's text, or with status texts
// that match the files on disk; files are old or new, or kept.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;

constexpr int kWorkers = 8;
const char* const kFiuRun = "/usr/bin/fiu-run";
const char* const kFiuCtrl = "/usr/bin/fiu-ctrl";

struct Point {
  std::string name;  // a failure point of fiu's POSIX preload library
  bool onetime;
  int error;  // 0 for the "reduce" points: short reads and writes
};

std::vector<FixtureFile> Fixture() {
  const std::string hits = FixtureText(9, 40'000, 3);
  const std::string none = FixtureText(10, 2'000, 0);
  return {{"A.TXT", hits, Replaced(hits, "abc", "WXYZ"), "A.BAK", "an earlier backup of A\r\n"},
          {"B.TXT", none, none, "B.BAK", std::nullopt}};
}

std::string Command(const Point& p) {
  std::string command = "enable name=" + p.name + ",failnum=1";
  if (p.error != 0) command += ",failinfo=" + std::to_string(p.error);
  if (p.onetime) command += ",onetime=1";
  return command;
}

class FaultsInLibc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (access(kFiuRun, X_OK) != 0) GTEST_SKIP() << "fiu-run (Debian fiu-utils) is not installed";
  }

  void RunWith(const Point& point) {
    TempDir dir, control;
    const std::vector<FixtureFile> files = Fixture();
    WriteFixture(dir.path(), files);
    const std::string prefix = control.path() + "/fiu";
    HarnessOptions options;
    options.cwd = dir.path();
    std::vector<std::string> violations;
    std::string outcome;
    {
      TerminalHarness h({kFiuRun, "-x", "-f", prefix, WISSELMAX_BIN}, options);
      ASSERT_TRUE(FillDialog(h, Road{}));
      const std::string enable =
          std::string(kFiuCtrl) + " -f " + prefix + " -c '" + Command(point) + "' " + std::to_string(h.Pid());
      ASSERT_EQ(std::system(enable.c_str()), 0) << enable;
      h.Send("\r");
      const RunEnd end = WaitRunEnd(h, 20000);
      const auto disk = Snapshot(dir.path());
      violations = JudgeDisk(disk, files, true).violations;
      const auto quitAtTheBox = [&] {
        h.Send("\x1b");
        if (h.WaitExit() != 0) violations.push_back("no exit code 0 after the box");
      };
      outcome = JudgeRunEnd(h, end, disk, files, MappedErrorText(point.error), quitAtTheBox, violations);
    }
    const std::lock_guard lock(mutex_);
    ++outcomes_[outcome];
    for (const std::string& v : violations) ADD_FAILURE() << Command(point) << ": " << v;
    violations_ += static_cast<int>(violations.size());
  }

  std::mutex mutex_;
  std::map<std::string, int> outcomes_;
  int violations_ = 0;
};

TEST_F(FaultsInLibc, EachCallFailsOnceAndAlways) {
  const char* const failing[] = {"posix/io/dir/opendir",  "posix/io/dir/readdir", "posix/io/oc/open",
                                 "posix/io/oc/close",     "posix/io/rw/pread",    "posix/io/rw/pwrite",
                                 "posix/io/rw/ftruncate", "posix/io/sync/fsync",  "posix/io/dir/unlink"};
  const char* const shortening[] = {"posix/io/rw/pread/reduce", "posix/io/rw/pwrite/reduce"};
  std::vector<Point> points;
  for (bool onetime : {true, false}) {
    for (const char* name : failing) {
      for (int error : {ENOSPC, EIO, EACCES}) points.push_back({name, onetime, error});
    }
    for (const char* name : shortening) points.push_back({name, onetime, 0});
  }
  // Lack of memory once; when it lasts even the error box cannot be shown.
  points.push_back({"libc/mm/malloc", true, ENOMEM});
  RunParallel(static_cast<int>(points.size()), kWorkers, [&](int i) { RunWith(points[i]); });

  std::string spread;
  for (const auto& [outcome, count] : outcomes_) spread += ", " + outcome + " " + std::to_string(count);
  std::printf("libc injection points tried %zu (%s), violations %d\n", points.size(), spread.c_str() + 2, violations_);
  EXPECT_EQ(violations_, 0);
}

}  // namespace
