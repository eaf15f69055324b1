// Reading a screen's cells back as text, for every test that does.
#pragma once

#include <string>

#include "screen/text_screen.h"

namespace screen {

// The characters of length cells from (row, col) on, in reading order.
inline std::string CellsText(const TextScreen& cells, int row, int col, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) out.push_back(static_cast<char>(cells.at((row - 1) * kCols + col - 1 + i).ch));
  return out;
}

inline int CellsAttr(const TextScreen& cells, int row, int col) { return cells.at((row - 1) * kCols + col - 1).attr; }

}  // namespace screen
