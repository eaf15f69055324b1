// File names that hold escape sequences, control bytes, invalid UTF-8, or
// that are as long as a name can be: each is processed like any other and
// shown as glyphs or "?", and the terminal never sees a control byte.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/e2e/campaign_support.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;

struct HostileName {
  std::string name;
  std::string shown;  // as the run window shows it, in UTF-8
};

const std::vector<HostileName>& Names() {
  static const std::vector<HostileName> names = {
      {"\x1b[2J\x1b[31mRED.TXT", "?[2J?[31mRED.TXT"},
      {"\x1b]0;owned\x07T.TXT", "?]0;owned?T.TXT"},
      {"BEL\x07\x08\x7f.TXT", "BEL???.TXT"},
      {"CR\rLF\n.TXT", "CR?LF?.TXT"},
      {"\xc2\x9b" "6n.TXT", "?6n.TXT"},
      {"\xff\xfe" "BAD.TXT", "??BAD.TXT"},
      {"caf\xc3\xa9.TXT", "caf\xc3\xa9.TXT"},
      {std::string(251, 'L') + ".TXT", std::string(47, 'L')},
  };
  return names;
}

TEST(HostileNames, AreProcessedAndShownWithoutReachingTheTerminal) {
  TempDir dir;
  const std::string old = FixtureText(5, 500, 2);
  for (const HostileName& n : Names()) WriteFile(dir.path() + "/" + n.name, old);
  HarnessOptions options;
  options.cwd = dir.path();
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(h.WaitForScreenText("Search for"));
  const std::string title = h.Row(1);
  const std::string statusLine = h.Row(25);
  const int mouseMode = h.MouseMode();
  ASSERT_TRUE(StartRun(h, Road{}));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport);

  for (const HostileName& n : Names()) {
    EXPECT_EQ(StatusOf(h, n.shown), kCheckMark) << n.shown;
    EXPECT_EQ(ReadFile(dir.path() + "/" + n.name), Replaced(old, "abc", "WXYZ")) << n.shown;
    const std::string backup = n.name.substr(0, n.name.size() - 3) + "BAK";
    EXPECT_EQ(ReadFile(dir.path() + "/" + backup), old) << n.shown;
  }
  // Nothing moved, cleared or recoloured the screen around the window.
  EXPECT_EQ(h.Row(1), title);
  EXPECT_EQ(h.Row(25), statusLine);
  for (int row = 20; row <= 24; ++row) EXPECT_EQ(h.Row(row), std::string(80, ' ')) << row;
  EXPECT_EQ(h.Attr(22, 5), 0x10);
  EXPECT_TRUE(h.AltScreen());
  EXPECT_FALSE(h.CursorVisible());
  EXPECT_EQ(h.MouseMode(), mouseMode);

  EXPECT_EQ(CloseAndQuit(h), 0);
  EXPECT_TRUE(h.TerminalModesRestored());
  EXPECT_FALSE(h.AltScreen());
  std::printf("hostile names: %zu\n", Names().size());
}

}  // namespace
