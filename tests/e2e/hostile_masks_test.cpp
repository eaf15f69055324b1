// Masks at their edges: empty, as long as the field holds, full of
// wildcards, and over a directory of 10,000 files.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "tests/e2e/campaign_support.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;

// Each test starts the program in a fresh directory, types a mask into its dialog and then
// compares both the screen and the files on disk with what that mask should reach. The
// parameterized test offers every mask the same two files, B.TXT and this 244-character name; the
// other one fills a directory and stops the run early.
const std::string kLongName = std::string(240, 'A') + ".TXT";

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

struct MaskCase {
  const char* name;
  std::string mask;
  std::vector<std::string> processed;  // empty: "No files found.."
};

void PrintTo(const MaskCase& m, std::ostream* out) { *out << m.name; }

class Mask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(Mask, FindsExactlyItsFiles) {
  const MaskCase& m = GetParam();
  ASSERT_LE(m.mask.size(), 79u);
  TempDir dir;
  const std::string old = FixtureText(6, 400, 2);
  for (const std::string& name : {std::string("B.TXT"), kLongName}) WriteFile(dir.path() + "/" + name, old);
  HarnessOptions options;
  options.cwd = dir.path();
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", m.mask}));
  const RunEnd end = WaitRunEnd(h, 20000);
  if (m.processed.empty()) {
    EXPECT_EQ(end, RunEnd::kNoFiles);
  } else {
    ASSERT_EQ(end, RunEnd::kReport);
    for (const std::string& name : m.processed) {
      // The run window shows the first 47 characters of a name, so the long one is looked up by
      // its start, while the disk check needs it whole.
      const std::string shown = name.substr(0, 47);
      EXPECT_EQ(StatusOf(h, shown), kCheckMark) << name;
      EXPECT_EQ(ReadFile(dir.path() + "/" + name), Replaced(old, "abc", "WXYZ")) << name;
    }
    EXPECT_EQ(ReportedHits(h) > 0, true);
  }
  // Two originals plus one backup per processed file: 4 for the empty mask, 2 when nothing
  // matches. A work file left behind would break the count.
  EXPECT_EQ(Snapshot(dir.path()).size(), 2 + m.processed.size()) << "only the backups are new";
  std::printf("bad input: mask %s (%zu characters)\n", m.name, m.mask.size());
}

// 37 times "./" is 74 characters, and "*.TXT" makes it 79. WildcardsOnly has 39 question marks, so
// a name needs at least 39 characters and B.TXT drops out. WildcardsThatNeverMatch wants a final
// Z, which neither name has.
INSTANTIATE_TEST_SUITE_P(
    Edges, Mask,
    ::testing::Values(MaskCase{"Empty", "", {"B.TXT", kLongName}},
                      MaskCase{"SeventyNineCharacters", Repeated("./", 37) + "*.TXT", {"B.TXT", kLongName}},
                      MaskCase{"WildcardsOnly", Repeated("*?", 39) + "*", {kLongName}},
                      MaskCase{"WildcardsThatNeverMatch", Repeated("*A", 39) + "Z", {}},
                      MaskCase{"QuestionMarksOnly", Repeated("?", 5), {"B.TXT"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileMasks, TenThousandFiles) {
  TempDir dir;
  const std::string old = "abc\r\n";
  char name[16];
  for (int i = 0; i < 10'000; ++i) {
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    WriteFile(dir.path() + "/" + name, old);
  }
  HarnessOptions options;
  options.cwd = dir.path();
  {
    TerminalHarness h({WISSELMAX_BIN}, options);
    ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", "*.DOC"}));
    EXPECT_EQ(WaitRunEnd(h, 10000), RunEnd::kNoFiles);
  }
  // The whole list would take over an hour of pauses: the first 16 names show
  // that the run starts at once, walks in order and keeps each status
  // beside its name as the window scrolls.
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(StartRun(h, Road{}));
  ASSERT_TRUE(h.WaitFor([&] { return StatusOf(h, "F00015.TXT") == kCheckMark; }, 20000));
  // With F00015 reached, the window still holds the 13 names from F00003 on, so F00002 is the
  // nearest one gone.
  for (int i = 3; i <= 15; ++i) {
    std::snprintf(name, sizeof name, "F%05d.TXT", i);
    EXPECT_EQ(StatusOf(h, name), kCheckMark) << name;
  }
  EXPECT_EQ(StatusOf(h, "F00002.TXT"), std::nullopt) << "scrolled out";
  // Stopped here, the run has not come near F09999, which must still hold its old text.
  kill(h.Pid(), SIGTERM);
  EXPECT_EQ(h.WaitExit(), 128 + SIGTERM);
  EXPECT_TRUE(h.TerminalModesRestored());
  EXPECT_EQ(ReadFile(dir.path() + "/F00015.TXT"), "WXYZ\r\n");
  EXPECT_EQ(ReadFile(dir.path() + "/F09999.TXT"), old);
  std::printf("bad input: a directory of 10000 files\n");
}

}  // namespace
