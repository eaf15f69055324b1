/*
 * Prints text at the current window's cursor, either cut, wrapped, word-wrapped or centred.
 * WindowPrint checks the cursor and picks a printer; the printers write pieces that fit the row
 * and then move the cursor through NextRow or StayOnRow. A column one past the right edge is valid
 * and means a full row, with no room left. The entry passed around must be the current window's,
 * because NextRow scrolls whichever window is current.
 */
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "window/internal/window_state.h"
#include "window/window.h"
#include "window/window_output.h"

namespace window {
namespace {

using detail::InteriorHeight;
using detail::InteriorWidth;

// Room left on the cursor's row.
int Avail(const WindowEntry& e) { return InteriorWidth(e) - e.CursorCol + 1; }

// Writes without moving the cursor; the caller advances it afterwards, and must not pass a piece
// that runs past the interior.
void PieceWrite(const WindowEntry& e, int screenCol, const std::string& piece) {
  if (piece.empty()) return;
  screen::MouseHidden hidden;
  screen::ScreenColor(e.TextFg, e.TextBg);
  screen::ScreenLocate(e.Top + e.CursorRow - 1, screenCol);
  screen::ScreenPrint(piece);
}

void PieceWrite(const WindowEntry& e, const std::string& piece) { PieceWrite(e, e.Left + e.CursorCol - 1, piece); }

void NextRow(WindowEntry& e) {
  ++e.CursorRow;
  e.CursorCol = 1;
  // Below the last row the contents move up one line and the cursor stays on that row, now at
  // column 1.
  if (e.CursorRow > InteriorHeight(e)) {
    WindowScroll(1);
    e.CursorRow = InteriorHeight(e);
  }
}

void StayOnRow(WindowEntry& e, std::size_t length) {
  const long long col = e.CursorCol + static_cast<long long>(length);
  // Clamped to the full-row column: in width 10, column 8 plus 5 characters gives 13, stored as
  // 11.
  e.CursorCol = col > InteriorWidth(e) ? InteriorWidth(e) + 1 : static_cast<int>(col);
}

void PrintCut(WindowEntry& e, bool stay, const std::string& text) {
  PieceWrite(e, text.substr(0, Avail(e)));
  stay ? StayOnRow(e, text.size()) : NextRow(e);
}

void PrintWrap(WindowEntry& e, bool stay, std::string rest) {
  while (!rest.empty()) {
    // Zero on a full row: nothing is written or erased, and NextRow then makes room, so the loop
    // still advances. In width 10 from column 8, 15 characters go out as 3, 10 and 2. Empty text
    // leaves the cursor alone, whereas PrintCut would still move to the next row.
    const std::size_t avail = Avail(e);
    PieceWrite(e, rest.substr(0, avail));
    if (rest.size() > avail) {
      rest.erase(0, avail);
      NextRow(e);
    } else {
      stay ? StayOnRow(e, rest.size()) : NextRow(e);
      rest.clear();
    }
  }
}

void PrintWordWrap(WindowEntry& e, bool stay, std::string rest) {
  while (!rest.empty()) {
    const std::size_t avail = Avail(e);
    if (rest.size() > avail) {
      // Break after the last space that fits; a word longer than the row is cut.
      const std::size_t space = avail == 0 ? std::string::npos : rest.rfind(' ', avail - 1);
      const std::size_t length = space == std::string::npos ? avail : space + 1;
      PieceWrite(e, rest.substr(0, length));
      rest.erase(0, length);
      // Keeps blanks from starting the next row; if only blanks remain, the search finds nothing
      // and all of them are erased.
      rest.erase(0, rest.find_first_not_of(' '));
      NextRow(e);
    } else {
      PieceWrite(e, rest);
      stay ? StayOnRow(e, rest.size()) : NextRow(e);
      rest.clear();
    }
  }
}

// (Left - 1) + ceil(w / 2) - length / 2, a half going to the even integer.
int CentreColumn(const WindowEntry& e, int length) {
  // Works in doubled units to keep the half exact. Left 10 and width 20 give 38 - length: length 5
  // makes 16.5, which becomes 16, and length 7 makes 15.5, which also becomes 16.
  const int twice = 2 * (e.Left - 1 + (InteriorWidth(e) + 1) / 2) - length;
  if (twice % 2 == 0) return twice / 2;
  const int below = (twice - 1) / 2;
  return below % 2 == 0 ? below : below + 1;
}

void PrintCentre(WindowEntry& e, const std::string& text) {
  const int width = InteriorWidth(e);
  // Only the cursor's row counts here; its column is ignored, and text as wide as the interior or
  // wider starts at Left and is cut.
  if (text.size() >= static_cast<std::size_t>(width)) {
    PieceWrite(e, e.Left, text.substr(0, width));
  } else {
    PieceWrite(e, CentreColumn(e, static_cast<int>(text.size())), text);
  }
  NextRow(e);
}

bool CursorInRange(const WindowEntry& e) {
  return e.CursorRow >= 1 && e.CursorRow <= InteriorHeight(e) && e.CursorCol >= 1 &&
         e.CursorCol <= InteriorWidth(e) + 1;
}

}  // namespace

void WindowLocate(int row, int col) {
  WindowEntry* e = CurrentWindowEntry();
  if (e == nullptr) return;
  // Stored unchecked; a position out of range makes WindowPrint write nothing until the cursor is
  // set again.
  e->CursorRow = row;
  e->CursorCol = col;
}

void WindowPrint(int mode, const std::string& text) {
  WindowEntry* e = CurrentWindowEntry();
  // A cursor outside the interior (or one past its right edge) writes nothing.
  if (e == nullptr || !CursorInRange(*e)) return;
  switch (mode) {
    case kPrintCut:
    case kPrintCutStay:
      PrintCut(*e, mode < 0, text);
      break;
    case kPrintWrap:
    case kPrintWrapStay:
      PrintWrap(*e, mode < 0, text);
      break;
    case kPrintWordWrap:
    case kPrintWordWrapStay:
      PrintWordWrap(*e, mode < 0, text);
      break;
    case kPrintCentre:
      PrintCentre(*e, text);
      break;
    default:
      break;
  }
}

}  // namespace window
