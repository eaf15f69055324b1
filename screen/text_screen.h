// The 80 x 25 cell screen, the console layer over it and the direct
// rectangle and string primitives the window system is built on.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/vocabulary.h"

namespace screen {

inline constexpr int kRows = 25;
inline constexpr int kCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

using TextScreen = std::array<Cell, kRows * kCols>;

// Width - 1, height - 1, then the cells row by row, character then attribute.
using SavedRect = std::string;

struct ConsoleState {
  int row = 1;
  int col = 1;
  bool cursorVisible = false;
  int firstScan = 6;
  int lastScan = 7;
  int fg = 7;
  int bg = 0;
};

TextScreen& Cells();
Cell& CellAt(int row, int col);  // 1-based; the caller keeps it on screen
const ConsoleState& Console();

// Attribute of a colour pair: fg 0..31 (16..31 blink), bg 0..15 (bit 3 dropped).
int ColorAttr(int fg, int bg);

// Console layer. Booleans crossing these calls are common::kTrue / kFalse.
void ScreenLocate(int row, int col);
void ScreenLocate(int row, int col, int visible);
void ScreenLocate(int row, int col, int visible, int firstScan, int lastScan);
void ScreenColor(int fg, int bg);
void ScreenPrint(const std::string& text);
void ScreenPrintLine(const std::string& text);
void ScreenCls();
void Beep();
void Sound(int frequency, double ticks);

// Direct primitives, in screen coordinates.
void RectSave(int top, int left, int bottom, int right, SavedRect& destination);
void RectRestore(int row, int col, const SavedRect& saved);
void RectSetAttr(int top, int left, int bottom, int right, int attr);
void RectScroll(int top, int left, int bottom, int right, int lines, int colour);
void BoxDraw(int top, int left, int bottom, int right, int fg, int bg, const std::string& chars, int fill);
void PrintAt(int row, int col, const std::string& text, int attr);

}  // namespace screen
