/*
 * Checks how the 25 screen rows are fitted onto a terminal with fewer rows. TerminalRowOf and
 * ScreenRowOf are tested as inverses of each other on the rows that are shown, and RowsNeeded as
 * the height a given screen content calls for. Row 24 is given up first, then row 2, so 23 rows is
 * the smallest height tested.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/internal/row_fold.h"

namespace screen::detail {
namespace {

// The desktop as the program paints it: a title, blue rows, a status line.
TextScreen Desktop() {
  TextScreen cells{};
  for (int i = 0; i < kRows * kCols; ++i) cells[i] = Cell{' ', 0x10};
  for (int col = 0; col < kCols; ++col) {
    cells[col] = Cell{'T', 0x3F};
    cells[(kRows - 1) * kCols + col] = Cell{'S', 0x3F};
  }
  return cells;
}

// Screen rows first to last, then the rows of `more`.
std::vector<int> Rows(int first, int last, const std::vector<int>& more = {}) {
  std::vector<int> rows;
  for (int row = first; row <= last; ++row) rows.push_back(row);
  rows.insert(rows.end(), more.begin(), more.end());
  return rows;
}

TEST(RowFold, EachScreenRowHasItsTerminalRowAndBack) {
  struct Case {
    int terminalRows;
    std::vector<int> shown;  // the screen row on each terminal row, from the top
  };
  // Rows 1, 3 to 23 and 25 make 23, with 2 and 24 folded away.
  std::vector<int> on23 = Rows(3, 23, {25});
  on23.insert(on23.begin(), 1);
  for (const Case& c : {Case{25, Rows(1, 25)}, Case{40, Rows(1, 25)}, Case{24, Rows(1, 23, {25})}, Case{23, on23}}) {
    std::vector<int> shown;
    for (int row = 1; row <= kRows; ++row) {
      const int terminalRow = TerminalRowOf(row, c.terminalRows);
      // Zero marks a folded row, which has no place on the terminal.
      if (terminalRow == 0) continue;
      // Shown rows must follow one another without gaps. On 23 rows, screen row 3 lands on
      // terminal row 2, and ScreenRowOf(2, 23) must give 3 back.
      ASSERT_EQ(terminalRow, static_cast<int>(shown.size()) + 1) << "screen row " << row << " on " << c.terminalRows;
      shown.push_back(row);
    }
    EXPECT_EQ(shown, c.shown) << c.terminalRows << " rows";
    for (int terminalRow = 1; terminalRow <= static_cast<int>(c.shown.size()); ++terminalRow) {
      EXPECT_EQ(ScreenRowOf(terminalRow, c.terminalRows), c.shown[terminalRow - 1])
          << "terminal row " << terminalRow << " on " << c.terminalRows;
    }
  }
}

TEST(RowFold, AMouseReportPastTheLastRowStaysPastIt) {
  // The answer is 26, one past the screen, whatever the terminal's height. Plain unfolding by two
  // rows would agree here, but returning 25 would turn a report from outside into one on the
  // status line.
  EXPECT_EQ(ScreenRowOf(24, 23), 26);
  EXPECT_EQ(ScreenRowOf(25, 24), 26);
  EXPECT_EQ(ScreenRowOf(26, 25), 26);
}

TEST(RowFold, RowsNeededGrowWithWhatStandsOnTheFoldedRows) {
  // Content on row 24 needs all 25 rows, while content on row 2 needs only 24, since a 24-row
  // terminal still shows row 2.
  struct Case {
    const char* what;
    int row, col;
    Cell cell;
    int needed;
  };
  const Case cases[] = {
      {"the desktop alone", 1, 1, Cell{'T', 0x3F}, 23},
      {"a frame corner on row 24", 24, 40, Cell{0xC0, 0x1F}, 25},
      {"a shadow on row 24: a blank of another colour", 24, 79, Cell{' ', 0x08}, 25},
      {"a letter on row 2", 2, 1, Cell{'x', 0x10}, 24},
      {"a blank of another colour on row 2", 2, 80, Cell{' ', 0x17}, 24},
      {"a NUL on row 2, shown blank but not a space", 2, 5, Cell{0x00, 0x10}, 24},
      {"row 23 is never folded", 23, 5, Cell{'x', 0x10}, 23},
      {"row 25 is never folded", 25, 5, Cell{'x', 0x10}, 23},
  };
  for (const Case& c : cases) {
    TextScreen cells = Desktop();
    // From 1-based row and column to index: row 24, column 40 is 23 * 80 + 39 = 1879.
    cells[(c.row - 1) * kCols + c.col - 1] = c.cell;
    EXPECT_EQ(RowsNeeded(cells), c.needed) << c.what;
  }
  TextScreen cleared{};  // as the screen stands before the desktop is painted
  // All cells are NUL with attribute 0 here, yet no folded row counts as occupied, unlike the
  // single NUL on the blue row above.
  EXPECT_EQ(RowsNeeded(cleared), 23);
}

}  // namespace
}  // namespace screen::detail
