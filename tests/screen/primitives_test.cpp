/*
 * Checks the drawing primitives on the 25 by 80 cell screen: save, restore, recolour, scroll, box
 * and print. Tests paint through the primitives or straight into Cells(), then read back text and
 * attributes through the terminal's model, or compare a copy of all cells where nothing may
 * change. Coordinates count from 1, and the fixture gives each test a fresh TestScreen.
 */
#include <gtest/gtest.h>

#include <limits>

#include "common/vocabulary.h"
#include "screen/mouse.h"
#include "tests/support/test_screen.h"

namespace screen {
namespace {

class Primitives : public ::testing::Test {
 protected:
  TestScreen ts;
  std::string Row(int row, int col, int length) { return ts.terminal.ModelText(row, col, length); }
};

TEST_F(Primitives, SaveWholeScreenHasHeaderAndRestoresEveryCell) {
  // Both values wrap at a byte, so all character codes and many attributes are exercised, control
  // codes and NUL included.
  for (int i = 0; i < kRows * kCols; ++i) Cells()[i] = Cell{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7)};
  const TextScreen before = Cells();
  SavedRect saved;
  RectSave(1, 1, 25, 80, saved);
  // Two header bytes, then 25 * 80 cells of two bytes each. The header holds width and height less
  // one, 79 and 24, so that each fits a byte.
  ASSERT_EQ(saved.size(), 2u + 4000u);
  EXPECT_EQ(static_cast<unsigned char>(saved[0]), 79);
  EXPECT_EQ(static_cast<unsigned char>(saved[1]), 24);
  EXPECT_EQ(static_cast<unsigned char>(saved[2]), before[0].ch);
  EXPECT_EQ(static_cast<unsigned char>(saved[3]), before[0].attr);
  Cells().fill(Cell{});
  RectRestore(1, 1, saved);
  EXPECT_EQ(Cells(), before);
}

TEST_F(Primitives, SaveOutOfRangeLeavesDestinationUnchanged) {
  // Each rectangle breaks just one bound: bottom, right, top, then left.
  for (auto [top, left, bottom, right] : {std::array{1, 1, 26, 80}, {1, 1, 25, 81}, {0, 1, 5, 5}, {1, 0, 5, 5}}) {
    SavedRect saved = "keep";
    RectSave(top, left, bottom, right, saved);
    EXPECT_EQ(saved, "keep");
  }
}

TEST_F(Primitives, RestoreOutsideScreenDrawsNothingAndCutsAtTheEdge) {
  PrintAt(1, 1, "ABC", 0x1F);
  SavedRect saved;
  RectSave(1, 1, 2, 3, saved);
  const TextScreen before = Cells();
  for (auto [row, col] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) {
    RectRestore(row, col, saved);
    EXPECT_EQ(Cells(), before);
  }
  // The saved block is 2 rows by 3 columns. At column 79 only "AB" of its first row fits, and its
  // second row would fall on row 26.
  RectRestore(25, 79, saved);  // only the cells that fit
  EXPECT_EQ(Row(25, 79, 2), "AB");
}

TEST_F(Primitives, SetAttrKeepsCharacters) {
  PrintAt(5, 5, "A", 0x1F);
  RectSetAttr(5, 5, 5, 5, 8);
  EXPECT_EQ(Row(5, 5, 1), "A");
  EXPECT_EQ(ts.terminal.ModelAttr(5, 5), 0x08);
}

TEST_F(Primitives, ScrollUpDownAndBlank) {
  for (int row = 2; row <= 5; ++row) PrintAt(row, 1, std::string(1, static_cast<char>('0' + row)), 0x07);
  // A positive count moves rows up: "2345" becomes "345 ". The last argument is the background of
  // the blanked row, so 1 gives attribute 0x10.
  RectScroll(2, 1, 5, 1, 1, 1);
  EXPECT_EQ(Row(2, 1, 1) + Row(3, 1, 1) + Row(4, 1, 1) + Row(5, 1, 1), "345 ");
  EXPECT_EQ(ts.terminal.ModelAttr(5, 1), 0x10);
  RectScroll(5, 1, 2, 1, -2, 2);  // corners swapped, scrolled down
  EXPECT_EQ(Row(2, 1, 1) + Row(3, 1, 1) + Row(4, 1, 1) + Row(5, 1, 1), "  34");
  // A count of 0 blanks the whole rectangle instead of leaving it alone.
  RectScroll(2, 1, 5, 1, 0, 10);
  EXPECT_EQ(Row(2, 1, 1) + Row(5, 1, 1), "  ");
  EXPECT_EQ(ts.terminal.ModelAttr(3, 1), 0x20);
}

TEST_F(Primitives, ScrollByTheMostNegativeCountBlanks) {
  PrintAt(2, 1, "U", 0x07);
  // This count has no positive counterpart in an int, so its size can't be had by plain negation.
  RectScroll(2, 1, 3, 1, std::numeric_limits<int>::min(), 1);
  EXPECT_EQ(Row(2, 1, 1), " ");
}

TEST_F(Primitives, ScrollNeverTouchesRowOne) {
  PrintAt(1, 1, "T", 0x07);
  PrintAt(2, 1, "U", 0x07);
  // The call is refused whole, not trimmed to row 2, or "U" would have been blanked.
  RectScroll(1, 1, 2, 1, 1, 1);
  EXPECT_EQ(Row(1, 1, 1) + Row(2, 1, 1), "TU");
}

TEST_F(Primitives, BoxDrawFrameFillAndRefusals) {
  PrintAt(3, 3, "x", 0x07);
  BoxDraw(2, 2, 4, 5, 15, 1, "", common::kFalse);
  EXPECT_EQ(Row(2, 2, 4), "\xDA\xC4\xC4\xBF");
  // Without the fill flag the inside keeps its "x".
  EXPECT_EQ(Row(3, 2, 4), "\xB3x \xB3");
  EXPECT_EQ(Row(4, 2, 4), "\xC0\xC4\xC4\xD9");
  EXPECT_EQ(ts.terminal.ModelAttr(2, 2), 0x1F);
  // The cursor is left at the first cell inside the frame.
  EXPECT_EQ(Console().row, 3);
  EXPECT_EQ(Console().col, 3);
  BoxDraw(2, 2, 4, 5, 14, 2, "123456789", common::kTrue);
  // The nine characters are laid out as three rows of three: corners, edges and fill. Row 3 takes
  // the middle three, with "5" repeated across the inside.
  EXPECT_EQ(Row(3, 2, 4), "4556");
  EXPECT_EQ(ts.terminal.ModelAttr(3, 3), 0x2E);

  const TextScreen before = Cells();
  const int counter = MouseHideCounter();
  BoxDraw(2, 2, 4, 3, 15, 1, "", common::kTrue);    // two columns wide
  BoxDraw(1, 2, 4, 10, 15, 1, "", common::kTrue);   // touches row 1
  BoxDraw(23, 2, 26, 10, 15, 1, "", common::kTrue); // past row 25
  EXPECT_EQ(Cells(), before);
  // A refused box must leave hides and shows balanced.
  EXPECT_EQ(MouseHideCounter(), counter);
}

TEST_F(Primitives, PrintAtClampsWrapsAndCuts) {
  const TextScreen before = Cells();
  PrintAt(3, 3, "", 0x1F);
  EXPECT_EQ(Cells(), before);
  PrintAt(30, 1, "Z", 0x1F);
  EXPECT_EQ(Row(25, 1, 1), "Z");
  PrintAt(4, 79, "abcd", 0x1E);
  // Text past column 80 goes on at column 1 of the next row.
  EXPECT_EQ(Row(4, 79, 2) + Row(5, 1, 2), "abcd");
  EXPECT_EQ(ts.terminal.ModelAttr(5, 2), 0x1E);
  PrintAt(25, 79, "xyz", 0x1E);  // cut at the last cell
  EXPECT_EQ(Row(25, 79, 2), "xy");
  PrintAt(-5, -5, "q", 0x07);
  EXPECT_EQ(Row(1, 1, 1), "q");
}

}  // namespace
}  // namespace screen
