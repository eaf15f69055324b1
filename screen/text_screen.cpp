/*
 * Keeps a PC text screen of characters and colours in memory and offers printing, cursor, colour
 * and rectangle operations on it. Changes land in the cells and are seen once a flush sends them.
 * Rows and columns count from 1, and Index turns them into an array position. Printing uses and
 * moves the console's cursor, while PrintAt and the Rect functions take place and colour from
 * their arguments and leave the console alone.
 */
#include "screen/text_screen.h"

#include <algorithm>
#include <cstring>

#include "screen/internal/state.h"
#include "screen/mouse.h"

namespace screen {
namespace {

using detail::S;

bool OnScreen(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }

int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }

// Writes text from the cursor on, wrapping after column 80 and never past
// the last cell.
void PutText(const std::string& text) {
  ConsoleState& c = S().console;
  const auto attr = static_cast<std::uint8_t>(ColorAttr(c.fg, c.bg));
  for (unsigned char ch : text) {
    if (OnScreen(c.row, c.col)) S().cells[Index(c.row, c.col)] = Cell{ch, attr};
    // In the last row the cursor goes back to column 1 of that same row, so a longer text writes
    // over it; nothing scrolls.
    if (++c.col > kCols) {
      c.col = 1;
      if (c.row < kRows) ++c.row;
    }
  }
}

}  // namespace

TextScreen& Cells() { return S().cells; }

// There is no range check: row and col must be on the screen.
Cell& CellAt(int row, int col) { return S().cells[Index(row, col)]; }

const ConsoleState& Console() { return S().console; }

// The background takes bits 4 to 6, the foreground the low four, and foregrounds 16 to 31 add the
// blink bit. Foreground 30 on background 1 gives 0x10 + 0x0E + 0x80 = 0x9E.
int ColorAttr(int fg, int bg) {
  int attr = ((bg & 7) << 4) | (fg & 15);
  if (fg >= 16 && fg <= 31) attr |= 0x80;
  return attr;
}

void ScreenLocate(int row, int col) {
  S().console.row = std::clamp(row, 1, kRows);
  S().console.col = std::clamp(col, 1, kCols);
}

void ScreenLocate(int row, int col, int visible) {
  ScreenLocate(row, col);
  S().console.cursorVisible = visible != 0;
}

void ScreenLocate(int row, int col, int visible, int firstScan, int lastScan) {
  ScreenLocate(row, col, visible);
  S().console.firstScan = firstScan;
  S().console.lastScan = lastScan;
}

void ScreenColor(int fg, int bg) {
  S().console.fg = fg;
  S().console.bg = bg;
}

void ScreenPrint(const std::string& text) { PutText(text); }

void ScreenPrintLine(const std::string& text) {
  PutText(text);
  ConsoleState& c = S().console;
  c.col = 1;
  if (c.row < kRows) ++c.row;
}

void ScreenCls() {
  const ConsoleState& c = S().console;
  S().cells.fill(Cell{' ', static_cast<std::uint8_t>(ColorAttr(c.fg, c.bg))});
  ScreenLocate(1, 1);
}

void Beep() { CurrentTerminal().Bell(); }

void Sound(int /*frequency*/, double ticks) {
  // A terminal has one tone: the bell, lasting the tone's length.
  Flush();
  CurrentTerminal().Bell();
  CurrentClock().SleepMs(static_cast<std::int64_t>(ticks * 1000.0 / kTicksPerSecond + 0.5));
}

// The saved form is width - 1, height - 1 and then two bytes per cell, row by row: 10 by 3 cells
// take 2 + 60 = 62 bytes, starting with 9 and 2. A rectangle that is reversed or off the screen
// leaves destination as it was.
void RectSave(int top, int left, int bottom, int right, SavedRect& destination) {
  if (top < 1 || bottom > kRows || left < 1 || right > kCols) return;
  if (top > bottom || left > right) return;
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  SavedRect saved(2 + 2 * width * height, '\0');
  saved[0] = static_cast<char>(width - 1);
  saved[1] = static_cast<char>(height - 1);
  char* out = saved.data() + 2;
  for (int row = top; row <= bottom; ++row) {
    // Counts on a Cell being exactly two bytes, as RectRestore does.
    std::memcpy(out, &S().cells[Index(row, left)], 2 * width);
    out += 2 * width;
  }
  destination = std::move(saved);
}

void RectRestore(int row, int col, const SavedRect& saved) {
  if (!OnScreen(row, col) || saved.size() < 2) return;
  const int width = static_cast<unsigned char>(saved[0]) + 1;
  const int height = static_cast<unsigned char>(saved[1]) + 1;
  // Data shorter than its own header promises is ignored whole.
  if (saved.size() < static_cast<std::size_t>(2 + 2 * width * height)) return;
  // Cut at the screen's last row and column: nothing lands outside it.
  const int rows = std::min(height, kRows - row + 1);
  // A block 10 wide at column 75 of 80 keeps 6 columns. The copy below still steps through the
  // saved data by the full width.
  const int cols = std::min(width, kCols - col + 1);
  for (int r = 0; r < rows; ++r) {
    std::memcpy(&S().cells[Index(row + r, col)], saved.data() + 2 + 2 * width * r, 2 * cols);
  }
}

void RectSetAttr(int top, int left, int bottom, int right, int attr) {
  for (int row = std::max(top, 1); row <= std::min(bottom, kRows); ++row) {
    for (int col = std::max(left, 1); col <= std::min(right, kCols); ++col) {
      S().cells[Index(row, col)].attr = static_cast<std::uint8_t>(attr);
    }
  }
}

// Positive lines scroll up, negative down, and 0 or at least the height blanks everything. With
// rows 5 to 10 and 2 lines, row 5 gets row 7, row 8 gets row 10, and 9 and 10 turn blank. A
// rectangle that touches row 1 is refused.
void RectScroll(int top, int left, int bottom, int right, int lines, int colour) {
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  if (top < 2 || bottom > kRows || left < 1 || right > kCols) return;
  const int height = bottom - top + 1;
  const int width = right - left + 1;
  const Cell blank{' ', static_cast<std::uint8_t>((colour & 7) << 4)};
  // Widened first, because the lowest int has no positive counterpart.
  const long long magnitude = lines < 0 ? -static_cast<long long>(lines) : lines;
  const int shift = (lines == 0 || magnitude >= height) ? height : static_cast<int>(magnitude);
  const bool down = lines < 0;
  for (int i = 0; i < height; ++i) {
    // Scrolling up walks top-down so a row is read before it is overwritten.
    const int row = down ? bottom - i : top + i;
    const int from = down ? row - shift : row + shift;
    Cell* dest = &S().cells[Index(row, left)];
    if (from >= top && from <= bottom) {
      std::memmove(dest, &S().cells[Index(from, left)], sizeof(Cell) * width);
    } else {
      std::fill(dest, dest + width, blank);
    }
  }
}

// The nine characters are the top's left, middle and right, then the same for the inner rows and
// the bottom; a shorter set means single lines. A box needs at least one inner cell each way. With
// fill 0 the inside keeps its content. The console is left with the box's colours and the cursor
// on the first inner cell.
void BoxDraw(int top, int left, int bottom, int right, int fg, int bg, const std::string& chars, int fill) {
  static const std::string kSingle = "\xDA\xC4\xBF\xB3\x20\xB3\xC0\xC4\xD9";
  const std::string& set = chars.size() < 9 ? kSingle : chars;
  if (right < left + 2 || bottom < top + 2 || left < 1 || top < 2 || right > kCols || bottom > kRows) return;
  MouseHidden hidden;
  const int inner = right - left - 1;
  ScreenColor(fg, bg);
  const auto attr = static_cast<std::uint8_t>(ColorAttr(fg, bg));
  auto put = [&](int row, int col, char ch) { S().cells[Index(row, col)] = Cell{static_cast<std::uint8_t>(ch), attr}; };
  auto line = [&](int row, char first, char middle, char last, bool drawMiddle) {
    put(row, left, first);
    if (drawMiddle) {
      for (int i = 1; i <= inner; ++i) put(row, left + i, middle);
    }
    put(row, right, last);
  };
  line(top, set[0], set[1], set[2], true);
  line(bottom, set[6], set[7], set[8], true);
  for (int row = top + 1; row < bottom; ++row) line(row, set[3], set[4], set[5], fill != 0);
  ScreenLocate(top + 1, left + 1);
}

// The index simply counts on, so a text passing the last column continues in the next row. A start
// off the screen is moved to its edge.
void PrintAt(int row, int col, const std::string& text, int attr) {
  int index = Index(std::clamp(row, 1, kRows), std::clamp(col, 1, kCols));
  const auto a = static_cast<std::uint8_t>(attr);
  // A text that would run past the last cell is cut there.
  for (unsigned char ch : text) {
    if (index >= kRows * kCols) break;
    S().cells[index++] = Cell{ch, a};
  }
}

}  // namespace screen
