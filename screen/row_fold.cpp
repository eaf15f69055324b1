/*
 * Fits the screen on a terminal one or two rows too short by leaving out row 24 and then row 2.
 * RowsNeeded checks that those rows are blank; the two mappings go by the terminal's height alone.
 */
#include "screen/internal/row_fold.h"

#include <algorithm>

namespace screen::detail {
namespace {

// Folded first on 24 rows, then on 23.
constexpr int kFirstFolded = 24;
constexpr int kSecondFolded = 2;

bool RowPlain(const TextScreen& cells, int row) {
  const Cell* first = &cells[(row - 1) * kCols];
  return std::all_of(first, first + kCols, [&](const Cell& c) { return c.ch == ' ' && c.attr == first->attr; });
}

// How many rows a terminal of `terminalRows` rows leaves out: 0, 1 or 2.
int FoldedCount(int terminalRows) { return std::clamp(kRows - terminalRows, 0, 2); }

}  // namespace

int RowsNeeded(const TextScreen& cells) {
  if (!RowPlain(cells, kFirstFolded)) return kRows;
  if (!RowPlain(cells, kSecondFolded)) return kRows - 1;
  return kRows - 2;
}

int TerminalRowOf(int row, int terminalRows) {
  const int folded = FoldedCount(terminalRows);
  if ((folded >= 1 && row == kFirstFolded) || (folded == 2 && row == kSecondFolded)) return 0;
  return row - (folded >= 1 && row > kFirstFolded ? 1 : 0) - (folded == 2 && row > kSecondFolded ? 1 : 0);
}

int ScreenRowOf(int terminalRow, int terminalRows) {
  const int folded = FoldedCount(terminalRows);
  int row = terminalRow;
  // Row 2 is put back first, so that the next test compares a screen row: with both folded,
  // terminal row 23 becomes 24 and then 25. The other order would end on the folded row 24.
  if (folded == 2 && row >= kSecondFolded) ++row;
  if (folded >= 1 && row >= kFirstFolded) ++row;
  return row;
}

}  // namespace screen::detail
