/*
 * Checks how each print mode lays text out in a window, where it leaves the cursor, and what
 * scrolling and clearing do to the interior. The helper opens window 1 at row 5, column 22, and
 * interior rows are read back from the terminal by number from 1. The cursor is compared as well
 * as the text, since the next print starts from it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/window/screen_model.h"
#include "tests/window/window_fixture.h"
#include "window/window.h"
#include "window/window_output.h"

namespace window::testing {
namespace {

class WindowPrintTest : public WindowTest {
 protected:
  // A window of the given interior width and height at row 5, column 22.
  void Open(int width, int height) {
    OpenArgs a;
    // Corners are inclusive: a width of 10 ends at column 31.
    a.top = 5, a.left = 22, a.bottom = 5 + height - 1, a.right = 22 + width - 1;
    WindowOpenWith(1, a);
  }
  std::string InteriorRow(int row) const { return Chars(5 + row - 1, 22, WindowWidth(1)); }
  // Entries counts from 0, so window 1 is at index 0.
  std::vector<int> Cursor() const { return {Windows().Entries[0].CursorRow, Windows().Entries[0].CursorCol}; }
};

// Unwritten interior cells read as spaces, so an expected row is filled to the full width before
// it is compared.
std::string Padded(std::string text, int width) {
  text.resize(width, ' ');
  return text;
}

TEST_F(WindowPrintTest, LayoutsOfTheWrappingModes) {
  struct Case {
    int mode, width, row, col;
    std::string text;
    std::vector<std::string> rows;  // interior rows from 1 on
    std::vector<int> cursor;
  };
  // 25 letters in 10 columns make rows of 10, 10 and 5, so the Stay mode ends at row 3, column 6.
  const std::string abc = "abcdefghijklmnopqrstuvwxy";
  // A cursor one past the last column is valid: after a full row of 10 it is column 11, where the
  // cut modes write nothing and the wrapping modes go on to the next row. Word wrap breaks at
  // spaces and splits only a word longer than a row: "CASE-insensitive." has 17 characters and
  // becomes 10 and 7. An empty text leaves the cursor where it was.
  const std::vector<Case> cases = {
      {kPrintCut, 41, 2, 1, "Search for   :", {"", "Search for   :"}, {3, 1}},
      {kPrintCut, 10, 1, 4, abc, {"   abcdefg"}, {2, 1}},
      {kPrintCutStay, 10, 1, 4, abc, {"   abcdefg"}, {1, 11}},
      {kPrintCutStay, 10, 1, 4, "ab", {"   ab"}, {1, 6}},
      {kPrintCut, 10, 1, 11, "ab", {""}, {2, 1}},
      {kPrintCutStay, 10, 1, 11, "ab", {""}, {1, 11}},
      {kPrintWrap, 10, 1, 1, abc, {"abcdefghij", "klmnopqrst", "uvwxy"}, {4, 1}},
      {kPrintWrapStay, 10, 1, 1, abc, {"abcdefghij", "klmnopqrst", "uvwxy"}, {3, 6}},
      {kPrintWrapStay, 10, 1, 1, "abcdefghij", {"abcdefghij"}, {1, 11}},
      {kPrintWrap, 10, 1, 11, "ab", {"", "ab"}, {3, 1}},
      {kPrintWrap, 10, 1, 3, "", {""}, {1, 3}},
      {kPrintWordWrap, 10, 1, 1, "Search is CASE-insensitive.", {"Search is ", "CASE-insen", "sitive."}, {4, 1}},
      {kPrintWordWrap, 6, 1, 1, "Do not quote strings", {"Do ", "not ", "quote ", "string", "s"}, {6, 1}},
      {kPrintWordWrapStay, 6, 1, 1, "Do not quote strings", {"Do ", "not ", "quote ", "string", "s"}, {5, 2}},
      {kPrintWordWrap, 10, 1, 1, "ab      cd", {"ab      cd"}, {2, 1}},
      {kPrintWordWrap, 6, 1, 1, "ab       cd", {"ab    ", "cd"}, {3, 1}},
      {kPrintWordWrap, 6, 1, 1, "ab        ", {"ab    ", ""}, {2, 1}},
      {kPrintWordWrap, 10, 1, 11, "ab", {"", "ab"}, {3, 1}},
      {kPrintCentre, 36, 1, 7, "No files found..", {Padded("         No files found..", 36)}, {2, 1}},
      {kPrintCentre, 36, 1, 1, "No files found.", {Padded("          No files found.", 36)}, {2, 1}},
      {kPrintCentre, 36, 1, 1, "No files found...", {Padded("        No files found...", 36)}, {2, 1}},
      {kPrintCentre, 36, 1, 1, std::string(30, 'x') + "0123456789", {std::string(30, 'x') + "012345"}, {2, 1}},
  };
  for (const Case& c : cases) {
    WindowSystemInit();
    // With 8 rows no case reaches the bottom, so none of these layouts is disturbed by scrolling.
    Open(c.width, 8);
    WindowLocate(c.row, c.col);
    WindowPrint(c.mode, c.text);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      EXPECT_EQ(InteriorRow(static_cast<int>(i) + 1), Padded(c.rows[i], c.width))
          << c.mode << " " << c.text << " row " << i + 1;
    }
    // The row after the expected ones must be blank, which catches text that ran on too far.
    EXPECT_EQ(InteriorRow(static_cast<int>(c.rows.size()) + 1), std::string(c.width, ' ')) << c.mode << " " << c.text;
    EXPECT_EQ(Cursor(), c.cursor) << c.mode << " " << c.text;
  }
}

TEST_F(WindowPrintTest, CentredStartColumnsAndTextColours) {
  Open(36, 4);
  // The interior starts at column 22, so 16 letters from column 31 have 9 blanks before them and
  // 11 after. One letter fewer starts a column later, one more a column earlier.
  for (const auto& [length, column] : {std::pair{16, 31}, {15, 32}, {17, 30}}) {
    WindowCls();
    // Clearing leaves the cursor alone and the previous print moved it down, so it is set back to
    // row 1 here.
    WindowLocate(1, 1);
    WindowPrint(kPrintCentre, std::string(length, 'x'));
    // A blank and a letter at each end fix both the start and the length of the run.
    EXPECT_EQ(Chars(5, column - 1, 2), " x") << length;
    EXPECT_EQ(Chars(5, column + length - 1, 2), "x ") << length;
  }
  EXPECT_EQ(AttrAt(5, 31), 0x1E);  // TextFg on TextBg
}

TEST_F(WindowPrintTest, NextRowOnTheLastRowScrollsTheInterior) {
  Open(10, 3);
  // "three" lands on row 3, and moving on from there scrolls "one" out. "four" is then written on
  // row 3 and scrolls "two" out.
  for (const char* line : {"one", "two", "three", "four"}) WindowPrint(kPrintCut, line);
  EXPECT_EQ(InteriorRow(1), Padded("three", 10));
  EXPECT_EQ(InteriorRow(2), Padded("four", 10));
  EXPECT_EQ(InteriorRow(3), std::string(10, ' '));
  EXPECT_EQ(Cursor(), (std::vector{3, 1}));
  EXPECT_EQ(Chars(8, 21, 12), std::string("\xC0").append(10, '\xC4') + "\xD9");  // the frame is not scrolled
}

TEST_F(WindowPrintTest, UnknownModesAndCursorsOutOfRangeWriteNothing) {
  Open(10, 3);
  const screen::TextScreen before = screen::Cells();
  for (int mode : {0, 5, -4}) WindowPrint(mode, "abc");
  EXPECT_EQ(Cursor(), (std::vector{1, 1}));
  // The window is 3 rows by 10 columns. Column 12 is the first bad one, as column 11 is the valid
  // place after a full row.
  for (const auto& [row, col] : {std::pair{0, 1}, {4, 1}, {1, 0}, {1, 12}, {-3, -3}, {40000, 40000}}) {
    WindowLocate(row, col);
    for (int mode : {1, -1, 2, -2, 3, -3, 4}) WindowPrint(mode, "some text");
    // WindowLocate stores the position as given; it is the print that refuses it, and it leaves
    // the cursor unchanged.
    EXPECT_EQ(Cursor(), (std::vector{row, col}));
  }
  EXPECT_EQ(screen::Cells(), before);
}

TEST_F(WindowPrintTest, WithoutAWindowNothingIsWrittenOrDrawn) {
  // The fixture opens no window, so each of these calls has to return without touching the
  // desktop.
  for (int mode : {1, -1, 2, -2, 3, -3, 4}) WindowPrint(mode, "text");
  WindowLocate(1, 1);
  WindowCls();
  WindowScroll(1);
  WindowSeparator(1);
  WindowTitleDraw();
  WindowShadowDraw();
  WindowShadowRemove();
  EXPECT_EQ(screen::Cells(), desktop);
}

TEST_F(WindowPrintTest, ScrollMovesContentUpAndClsBlanksInFrameBackground) {
  OpenArgs a;
  a.top = 5, a.left = 22, a.bottom = 7, a.right = 31, a.frameBg = 3;
  WindowOpenWith(1, a);
  for (const auto& [row, line] : {std::pair{1, "one"}, {2, "two"}, {3, "three"}}) {
    WindowLocate(row, 1);
    // A Stay mode, because moving on from row 3 would scroll the three lines.
    WindowPrint(kPrintCutStay, line);
  }
  WindowLocate(2, 4);
  // Two rows up in a window of three brings row 3 to row 1 and blanks the rest.
  WindowScroll(2);
  EXPECT_EQ(InteriorRow(1), Padded("three", 10));
  EXPECT_EQ(InteriorRow(2), std::string(10, ' '));
  // Frame background 3 with foreground 0; the text background, 1, is not used for blanks.
  EXPECT_EQ(AttrAt(6, 22), 0x30);
  WindowCls();
  EXPECT_EQ(InteriorRow(1), std::string(10, ' '));
  EXPECT_EQ(AttrAt(5, 22), 0x30);
  // Neither scrolling nor clearing moved the cursor from 2, 4.
  EXPECT_EQ(Cursor(), (std::vector{2, 4}));
}

}  // namespace
}  // namespace window::testing
