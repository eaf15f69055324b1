// How the 80 x 25 screen stands on a terminal of fewer rows: on 24 rows
// without row 24, on 23 rows also without row 2. The program's screens
// leave those two rows plain, so folding them away hides nothing; a window
// that stands on one needs the rows back.
#pragma once

#include "screen/text_screen.h"

namespace screen::detail {

// The rows a terminal must have to show these cells whole: 23 while rows 2
// and 24 are plain (spaces of one attribute), 24 while only row 2 holds
// something, else all 25.
int RowsNeeded(const TextScreen& cells);

// The terminal row (1-based) that shows screen row `row` on a terminal of
// `terminalRows` rows, or 0 for a row folded away.
int TerminalRowOf(int row, int terminalRows);
// The screen row that terminal row `terminalRow` shows; rows past the
// screen keep their distance from its last row.
int ScreenRowOf(int terminalRow, int terminalRows);

}  // namespace screen::detail
