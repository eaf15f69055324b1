// A disk that really fills up: each run works in a fresh 64 KB tmpfs in
// which a filler file leaves one page less room each time, through the
// range where the work file, the backup or the longer new text no longer
// fit. Every run must end as the
// fault runs do: clean, with the error box's "Disk Full", or with status
// texts that match the files; no file loses its text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"
#include "tests/support/small_disk.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;

using test_support::SmallDisk;

TEST(FaultsDiskFull, EveryFileSizeOnAFullDiskEndsSoundly) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::mutex mutex;
  std::map<std::string, int> outcomes;
  int runs = 0, violations = 0;
  const auto run = [&](int i) {
    const bool backups = i % 2 == 0;
    const std::size_t filler = static_cast<std::size_t>(i / 2) * 4096;
    TempDir dir;
    SmallDisk disk(dir.path() + "/disk");
    ASSERT_TRUE(disk.Mounted());
    const std::string root = dir.path() + "/disk";
    WriteFile(root + "/FILL.BIN", std::string(filler, 'f'));
    const std::string a = FixtureText(20, 12'000, 2);
    const std::string b = FixtureText(40, 1'500, 2);
    const std::vector<FixtureFile> files = {{"A.TXT", a, Replaced(a, "abc", "WXYZWXYZ"), "A.BAK", std::nullopt},
                                            {"B.TXT", b, Replaced(b, "abc", "WXYZWXYZ"), "B.BAK", std::nullopt}};
    WriteFixture(root, files);
    ASSERT_EQ(ReadFile(root + "/B.TXT"), b) << "the fixture must fit";
    HarnessOptions options;
    options.cwd = root;
    std::vector<std::string> found;
    std::string outcome;
    {
      TerminalHarness h(backups ? std::vector<std::string>{WISSELMAX_BIN} : std::vector<std::string>{WISSELMAX_BIN, "/n"},
                        options);
      ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZWXYZ", "*.TXT"}));
      const RunEnd end = WaitRunEnd(h, 20000);
      const auto left = Snapshot(root);
      found = JudgeDisk(left, files, backups).violations;
      if (end == RunEnd::kErrorBox) {
        outcome = "box";
        if (ErrorBoxText(h) != "Disk Full") found.push_back("box says \"" + ErrorBoxText(h) + "\"");
        h.Send("\x1b");
        h.WaitExit();
      } else if (end == RunEnd::kReport) {
        outcome = StatusOf(h, "A.TXT").value_or("") + " / " + StatusOf(h, "B.TXT").value_or("");
        JudgeStatuses(h, left, files, found);
        CloseAndQuit(h);
      } else {
        found.push_back("the run neither ended nor showed the error box");
      }
    }
    const std::lock_guard lock(mutex);
    ++runs;
    ++outcomes[outcome];
    for (const std::string& v : found) ADD_FAILURE() << filler << " bytes of filler: " << v;
    violations += static_cast<int>(found.size());
  };
  RunParallel(26, 8, run);  // up to 12 pages of filler: the fixture fills the rest
  for (const auto& [outcome, count] : outcomes) std::printf("  %3d x %s\n", count, outcome.c_str());
  std::printf("full-disk runs %d, violations %d\n", runs, violations);
  EXPECT_EQ(violations, 0);
}

// A kept copy of a new text cut short by the full disk goes at once, with
// the work file: the next run has its room back, even for a small file.
TEST(FaultsDiskFull, AFailedWorkFileIsNotLeftBehind) {
  if (!RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TempDir dir;
  SmallDisk disk(dir.path() + "/disk", "size=2m");
  ASSERT_TRUE(disk.Mounted());
  const std::string root = dir.path() + "/disk";
  std::string old;
  while (old.size() < 700'000) old += "abc abc abc abc\r\n";
  WriteFile(root + "/A.TXT", old);  // its new text is twice as long: it fits once, not twice
  HarnessOptions options;
  options.cwd = root;
  {
    TerminalHarness h({WISSELMAX_BIN, "/n"}, options);
    ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZWXYZ", "A.TXT"}));
    ASSERT_EQ(WaitRunEnd(h, 20000), RunEnd::kErrorBox);
    EXPECT_EQ(ErrorBoxText(h), "Disk Full");
    const auto left = Snapshot(root);
    EXPECT_EQ(left.size(), 1u) << "a work file was left";
    EXPECT_EQ(left.at("A.TXT"), old);
    h.Send("\x1b");
    h.WaitExit();
  }
  WriteFile(root + "/B.TXT", "abc abc\r\n");
  TerminalHarness h({WISSELMAX_BIN, "/n"}, options);
  ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZWXYZ", "B.TXT"}));
  ASSERT_EQ(WaitRunEnd(h, 20000), RunEnd::kReport);
  EXPECT_EQ(StatusOf(h, "B.TXT"), kCheckMark);
  EXPECT_EQ(ReadFile(root + "/B.TXT"), "WXYZWXYZ WXYZWXYZ\r\n");
  EXPECT_EQ(CloseAndQuit(h), 0);
}

}  // namespace
