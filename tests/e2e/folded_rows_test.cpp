// The program on the sizes terminals open with: 80 x 24 (xterm, GNOME
// Terminal, Konsole, macOS Terminal) and 80 x 23 (a tmux pane of such a
// window). Every screen reads, cell by cell, as the 80 x 25 screen without
// the rows folded away; mouse rows mean the screen's rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/e2e/terminal_harness.h"

namespace {

using e2e::HarnessOptions;
using e2e::TempDir;
using e2e::TerminalHarness;

struct Size {
  int rows;
  std::vector<int> folded;  // screen rows the terminal leaves out
};

// The terminal row that shows a screen row that is not folded.
int TerminalRow(const Size& size, int screenRow) {
  return screenRow - static_cast<int>(std::count_if(size.folded.begin(), size.folded.end(), [&](int f) { return f < screenRow; }));
}

// The same program with the same files, once at 80 x 25 and once at the
// size under test, driven alike.
struct TwoTerminals {
  explicit TwoTerminals(const Size& s) : size(s) {
    for (const TempDir* dir : {&wholeDir, &foldedDir}) dir->Write("A.TXT", "abc\r\n");
  }
  static HarnessOptions Options(const TempDir& dir, int rows) {
    HarnessOptions o;
    o.cwd = dir.path();
    o.rows = rows;
    return o;
  }
  TerminalHarness& Whole() { return whole; }
  TerminalHarness& Folded() { return folded; }
  void Send(const std::string& bytes) {
    Whole().Send(bytes);
    Folded().Send(bytes);
  }
  // A click at a screen cell, on each terminal where it shows that cell.
  void Click(int row, int col) {
    for (bool press : {true, false}) {
      Whole().SendMouse(row, col, press);
      Folded().SendMouse(TerminalRow(size, row), col, press);
    }
  }
  // Both show `text` somewhere, then the folded one reads as the whole one
  // without its folded rows.
  void ExpectAlike(const std::string& text, const std::string& what) {
    ASSERT_TRUE(Whole().WaitForScreenText(text, 10000)) << what << "\n" << Whole().Screen();
    ASSERT_TRUE(Folded().WaitForScreenText(text, 10000)) << what << "\n" << Folded().Screen();
    Whole().Settle();
    Folded().Settle();
    int mismatches = 0;
    for (int row = 1; row <= 25; ++row) {
      if (std::find(size.folded.begin(), size.folded.end(), row) != size.folded.end()) continue;
      const int shownOn = TerminalRow(size, row);
      EXPECT_EQ(Folded().Row(shownOn), Whole().Row(row)) << what << ": screen row " << row;
      for (int col = 1; col <= 80 && mismatches < 5; ++col) {
        if (Folded().Attr(shownOn, col) == Whole().Attr(row, col)) continue;
        ++mismatches;
        ADD_FAILURE() << what << ": attribute of screen row " << row << ", column " << col;
      }
    }
  }

  Size size;
  TempDir wholeDir, foldedDir;
  TerminalHarness whole{{WISSELMAX_BIN}, Options(wholeDir, 25)};
  TerminalHarness folded{{WISSELMAX_BIN}, Options(foldedDir, size.rows)};
};

void PrintTo(const Size& size, std::ostream* out) { *out << "80 x " << size.rows; }

class FoldedRows : public testing::TestWithParam<Size> {};

TEST_P(FoldedRows, EveryScreenReadsAsTheWholeOneWithoutItsFoldedRows) {
  TwoTerminals t(GetParam());
  t.ExpectAlike("Search for   :", "the dialog");

  t.Click(18, 34);  // OK with the fields empty
  t.ExpectAlike("You should enter a search-string", "the message box of a click on OK");
  t.Send("\r");

  t.Send("\x1bOP");
  t.ExpectAlike(" This program is a considerate", "help, page 1");
  t.Send("a");
  t.ExpectAlike(" When the actual search", "help, page 2");
  t.Send("b");
  t.ExpectAlike("You currently started Wisselmax", "help, page 3");
  t.Send("c");

  t.Send("abc\rx\rA.TXT\r\r");
  t.ExpectAlike("*** Press any key ***", "the run with its report");
  EXPECT_EQ(t.foldedDir.Read("A.TXT"), "x\r\n");
  t.Send(" ");
  t.ExpectAlike("Files        :A.TXT", "the dialog after the run");
}

INSTANTIATE_TEST_SUITE_P(TerminalSizes, FoldedRows, testing::Values(Size{24, {24}}, Size{23, {2, 24}}),
                         [](const testing::TestParamInfo<Size>& info) { return "Rows" + std::to_string(info.param.rows); });

// A window dragged onto row 24 needs the row: the notice says so until
// the terminal has it, and then the window stands where it was put.
TEST(FoldedRowsEndToEnd, AWindowOnAFoldedRowAsksForTheWholeScreen) {
  HarnessOptions options;
  options.rows = 24;
  TerminalHarness h({WM_HOST_DIR "/controls_demo"}, options);
  ASSERT_TRUE(h.WaitForText(12, 24, "< OK >")) << h.Screen();
  const std::string top = h.Row(7);
  h.SendMouse(7, 30, true);  // the drag bar, eight rows down
  h.SendMouse(15, 30, true, 32);
  h.SendMouse(15, 30, false);
  ASSERT_TRUE(h.WaitForText(1, 1, "Needs 80x25, now 80x24. Ctrl+C quits.")) << h.Screen();
  h.Resize(25, 80);
  ASSERT_TRUE(h.WaitForText(20, 24, "< OK >")) << h.Screen();
  EXPECT_EQ(h.Row(15), top);
  EXPECT_EQ(h.Attr(24, 40), 0x08);  // the shadow
}

}  // namespace
