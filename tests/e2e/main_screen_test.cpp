/*
 * Drives the real program in an emulated terminal and checks its first screen, its size limit and
 * the state it hands back on leaving. Each test starts its own process through a TerminalHarness
 * and waits for a text that shows the screen is up, since the program paints in its own time. Only
 * then does it compare cells, send keys or signals, or resize. Rows and columns count from 1, rows
 * first, while the program's notice gives columns first.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/e2e/terminal_harness.h"

namespace {

using e2e::TerminalHarness;

// Normal screen, no mouse reporting, a cursor, and every mode as it was.
void ExpectTerminalGivenBack(const TerminalHarness& h, const std::string& how) {
  // Holds only once the program has exited or stopped, so callers wait for that first. EXPECT lets
  // one failure show each mode left behind, and `how` tells which ending it was.
  EXPECT_FALSE(h.AltScreen()) << how;
  EXPECT_EQ(h.MouseMode(), 0) << how;
  EXPECT_TRUE(h.CursorVisible()) << how;
  EXPECT_TRUE(h.TerminalModesRestored()) << how;
}

TEST(MainScreenEndToEnd, DrawsTitleDesktopAndStatusLine) {
  TerminalHarness h({WISSELMAX_BIN});
  ASSERT_TRUE(h.WaitForText(25, 35, "Back-Up On"));
  EXPECT_EQ(h.Text(1, 1, 57), "Wisselmax  ASCII-Text Search and Replace Utility Vs 1.0  ");
  EXPECT_EQ(h.Attr(1, 1), 0x3F);
  EXPECT_EQ(h.Attr(1, 80), 0x3F);
  for (int row : {2, 3, 4, 5, 20, 21, 22, 23, 24}) {  // the desktop around the dialog
    ASSERT_EQ(h.Row(row), std::string(80, ' ')) << "row " << row;
    ASSERT_EQ(h.Attr(row, 1), 0x10);
    ASSERT_EQ(h.Attr(row, 80), 0x10);
  }
  EXPECT_EQ(h.Text(25, 1, 9), " F1: Help");
  EXPECT_EQ(h.Attr(25, 1), 0x3F);
  // "Back-Up On" has ten characters, so it fills columns 35 to 44; column 46 lies past it and has
  // the line's own colour again.
  EXPECT_EQ(h.Attr(25, 35), 0x3A);
  EXPECT_EQ(h.Attr(25, 44), 0x3A);
  EXPECT_EQ(h.Attr(25, 46), 0x3F);
  EXPECT_TRUE(h.AltScreen());
}

TEST(MainScreenEndToEnd, SlashNTurnsBackupsOff) {
  TerminalHarness h({WISSELMAX_BIN, "/n"});
  ASSERT_TRUE(h.WaitForText(25, 35, "Back-Up Off"));
  // One letter longer than "Back-Up On", so the last coloured column is 45.
  EXPECT_EQ(h.Attr(25, 35), 0x3C);
  EXPECT_EQ(h.Attr(25, 45), 0x3C);
}

TEST(MainScreenEndToEnd, WithoutTerminalSaysSoAndExitsOne) {
  // The order of the redirections matters: stderr is first pointed at the pipe, then stdout alone
  // goes to /dev/null. The other way round both would be discarded and fgets would get nothing.
  const std::string command = std::string(WISSELMAX_BIN) + " </dev/null 2>&1 >/dev/null";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[256] = {};
  ASSERT_NE(fgets(line, sizeof line, p), nullptr);
  EXPECT_STREQ(line, "wisselmax: standard input and output must be a terminal\n");
  const int status = pclose(p);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(MainScreenEndToEnd, AnUnusableTermSaysSoAndExitsOne) {
  struct Case {
    const char* term;
    const char* line;
  };
  for (const Case c : {Case{"no-such-terminal", "wisselmax: unknown terminal type \"no-such-terminal\""},
                       {"dumb", "wisselmax: terminal type \"dumb\" cannot move the cursor"}}) {
    e2e::HarnessOptions options;
    options.term = c.term;
    TerminalHarness h({WISSELMAX_BIN}, options);
    EXPECT_EQ(h.WaitExit(), 1) << c.term;
    EXPECT_NE(h.Screen().find(c.line), std::string::npos) << h.Screen();
  }
}

// One row from 40 columns on, however large the size now is.
TEST(MainScreenEndToEnd, SmallTerminalShowsNoticeOnOneRowUntilLargeEnough) {
  // Rows, then columns. The last size has rows to spare and fails on its columns alone.
  for (const auto& [rows, cols] : {std::pair{10, 40}, {20, 70}, {120, 40}}) {
    e2e::HarnessOptions options;
    options.rows = rows;
    options.cols = cols;
    TerminalHarness h({WISSELMAX_BIN}, options);
    const std::string notice = "Needs 80x23, now " + std::to_string(cols) + "x" + std::to_string(rows) + ". Ctrl+C quits.";
    ASSERT_TRUE(h.WaitForText(1, 1, notice)) << h.Screen();
    // A wrapped notice would spill into row 2. At 40 columns and 120 rows it takes 38 characters,
    // so it just fits.
    EXPECT_EQ(h.Row(2), std::string(cols, ' ')) << cols << " x " << rows;
    h.Resize(25, 80);
    ASSERT_TRUE(h.WaitForText(25, 35, "Back-Up On"));
    EXPECT_EQ(h.Attr(1, 1), 0x3F);
  }
}

// One row or column short is too small; 80 x 23 is enough, the screen's
// unused rows folded away.
TEST(MainScreenEndToEnd, TheSizeGateLiesAtEightyByTwentyThree) {
  struct Case {
    int rows, cols;
    bool notice;
  };
  for (const Case c : {Case{22, 80, true}, {25, 79, true}, {23, 80, false}}) {
    e2e::HarnessOptions options;
    options.rows = c.rows;
    options.cols = c.cols;
    TerminalHarness h({WISSELMAX_BIN}, options);
    const std::string size = std::to_string(c.cols) + " x " + std::to_string(c.rows);
    // Accepts either screen, so a gate at the wrong size fails in the comparisons below, with the
    // screen printed, and not as a timeout.
    ASSERT_TRUE(h.WaitFor([&] { return h.Text(1, 1, 5) == "Needs" || h.Text(1, 1, 9) == "Wisselmax"; })) << size;
    // The first word may arrive before the rest, and a check that the dialog is absent would pass
    // too early.
    h.Settle();
    const std::string notice = "Needs 80x23, now " + std::to_string(c.cols) + "x" + std::to_string(c.rows) + ". Ctrl+C quits.";
    EXPECT_EQ(h.Text(1, 1, static_cast<int>(notice.size())) == notice, c.notice) << size << "\n" << h.Screen();
    EXPECT_EQ(h.Screen().find("Search for   :") != std::string::npos, !c.notice) << size << "\n" << h.Screen();
  }
}

TEST(MainScreenEndToEnd, BelowTheMinimumCtrlCStillQuits) {
  e2e::HarnessOptions options;
  options.rows = 22;
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(h.WaitForText(1, 1, "Needs 80x23"));
  h.Send("\x03");
  EXPECT_EQ(h.WaitExit(), 128 + SIGINT);
  ExpectTerminalGivenBack(h, "Ctrl+C");
}

TEST(MainScreenEndToEnd, BelowTheMinimumKeysOnlyRingTheBell) {
  e2e::TempDir dir;
  dir.Write("A.TXT", "smith\r\n");
  e2e::HarnessOptions options;
  options.cwd = dir.path();
  options.rows = 22;
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(h.WaitForText(1, 1, "Needs 80x23, now 80x22. Ctrl+C quits."));
  // The same keys that fill the dialog and start a run further down; had they got through, A.TXT
  // would be changed and A.BAK written.
  for (const char* keys : {"smith\r", "Jones\r", "*.txt\r", "\r"}) h.Send(keys);
  h.SendMouse(18, 34, true);
  h.SendMouse(18, 34, false);
  h.Settle(300);
  EXPECT_GE(h.Bells(), 1);
  EXPECT_EQ(dir.Read("A.TXT"), "smith\r\n");
  EXPECT_FALSE(dir.Exists("A.BAK"));

  h.Resize(25, 80);  // the dialog is back as it was, and works
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
  // The label takes 14 of the 20 characters; six blanks after it show that no typed "smith" was
  // kept.
  EXPECT_EQ(h.Text(8, 20, 20), "Search for   :      ");
  h.Send("smith\rJones\r*.txt\r\r");
  ASSERT_TRUE(h.WaitForScreenText("*** Press any key ***", 10000)) << h.Screen();
  EXPECT_EQ(dir.Read("A.TXT"), "Jones\r\n");
}

TEST(MainScreenEndToEnd, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    TerminalHarness h({WISSELMAX_BIN});
    ASSERT_TRUE(h.WaitForText(25, 35, "Back-Up On"));
    // Sent only after the screen is drawn, when there are changed modes to restore. The exit code
    // follows the shell's custom, as 143 for SIGTERM, which is 15.
    kill(h.Pid(), sig);
    EXPECT_EQ(h.WaitExit(), 128 + sig);
    ExpectTerminalGivenBack(h, "signal " + std::to_string(sig));
  }
}

TEST(MainScreenEndToEnd, EscEndsWithTheTerminalRestored) {
  TerminalHarness h({WISSELMAX_BIN});
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
  ExpectTerminalGivenBack(h, "Esc");
}

TEST(MainScreenEndToEnd, SuspendGivesTheTerminalBackAndResumeRepaints) {
  TerminalHarness h({WISSELMAX_BIN});
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
  h.Send("abc");
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :abc"));
  kill(h.Pid(), SIGTSTP);
  // A stopped process can write nothing more, so the terminal has to be given back before the
  // stop.
  ASSERT_TRUE(h.WaitFor([&] { return !h.AltScreen(); }));
  EXPECT_EQ(h.MouseMode(), 0);
  EXPECT_TRUE(h.TerminalModesRestored());
  kill(h.Pid(), SIGCONT);
  // Needs the typed "abc" as well as the alternate screen: the repaint must bring back the
  // dialog's contents, not an empty form.
  ASSERT_TRUE(h.WaitFor([&] { return h.AltScreen() && h.Text(8, 20, 17) == "Search for   :abc"; }));
  EXPECT_NE(h.MouseMode(), 0);
  EXPECT_EQ(h.Text(1, 1, 9), "Wisselmax");
  h.Send("d\x1b");  // and the keyboard works as before
  EXPECT_EQ(h.WaitExit(), 0);
}

}  // namespace
