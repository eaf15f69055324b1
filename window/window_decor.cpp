/*
 * Draws the current window's separators, title and shadow, and scrolls its interior. The functions
 * fetch the current entry and turn interior coordinates into screen ones, the frame lying one cell
 * outside the interior. Drawing and removing a shadow share one pair of saved strips in the table,
 * so one shadow can exist at a time, and it must be removed before the current window or its
 * geometry changes.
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

constexpr char kPlainSeparator = '\xC4';
// A shadow strip exists only where it fits left of column 80 and above row 25.
constexpr int kLastRightStripRight = 78;
constexpr int kLastBottomStripBottom = 23;

// Last column of the shadow: Right + 3, cut at the screen's edge.
int ShadowLastCol(const WindowEntry& e) { return e.Right + 3 < screen::kCols ? e.Right + 3 : screen::kCols; }

// Drops trailing blanks only, because titles are stored padded to a fixed length; an all-blank
// title becomes empty and is not drawn.
std::string TitleText(const std::string& title) {
  const std::size_t end = title.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : title.substr(0, end + 1);
}

}  // namespace

void WindowCls() { WindowScroll(0); }

void WindowScroll(int lines) {
  const WindowEntry* e = CurrentWindowEntry();
  if (e == nullptr) return;
  screen::MouseHidden hidden;
  screen::RectScroll(e->Top, e->Left, e->Bottom, e->Right, lines, e->FrameBg);
}

void WindowSeparator(int row) {
  const WindowEntry* e = CurrentWindowEntry();
  if (e == nullptr || row < 1 || row > InteriorHeight(*e)) return;
  const std::string border = BorderStyleString(e->Style);
  const int width = InteriorWidth(*e);
  // A frameless window still gets a plain line across its whole width.
  const std::string line = border[kBorderSeparatorLine] == ' '
                               ? std::string(width + 2, kPlainSeparator)
                               : border[kBorderSeparatorLeft] + std::string(width, border[kBorderSeparatorLine]) +
                                     border[kBorderSeparatorRight];
  screen::MouseHidden hidden;
  screen::ScreenColor(e->FrameFg, e->FrameBg);
  // Starts on the left frame column, so the width + 2 characters replace both frame sides on that
  // row.
  screen::ScreenLocate(e->Top + row - 1, e->Left - 1);
  screen::ScreenPrint(line);
}

void WindowTitleDraw() {
  const WindowEntry* e = CurrentWindowEntry();
  if (e == nullptr) return;
  const std::string title = TitleText(e->Title);
  if (!BorderHas(e->Style, kBorderTitle, kTitleMark) || title.empty()) return;
  const int width = InteriorWidth(*e);
  const int length = static_cast<int>(title.size());
  const std::string padded = ' ' + title + ' ';
  screen::ScreenColor(e->HighlightFg, e->FrameBg);
  screen::MouseHidden hidden;
  if (length + 2 < width) {
    // With Left 10, width 20 and a 5-character title, the padded text starts at column 9 + 7 = 16,
    // leaving 6 free cells before it and 7 after.
    screen::ScreenLocate(e->Top - 1, e->Left - 1 + (width - length) / 2);
    screen::ScreenPrint(padded);
  } else {
    // Cut to the top line between the corners.
    screen::ScreenLocate(e->Top - 1, e->Left);
    screen::ScreenPrint(padded.substr(0, width));
  }
}

void WindowShadowDraw() {
  const WindowEntry* e = CurrentWindowEntry();
  if (e == nullptr) return;
  WindowTable& table = detail::Table();
  const int lastCol = ShadowLastCol(*e);
  screen::MouseHidden hidden;
  if (e->Right <= kLastRightStripRight) {
    // Saved before darkening, or removal would bring back dark cells. The strip begins past the
    // frame column Right + 1 and is two columns wide, or one when Right is 78. It ends on row
    // Bottom + 1 while the other strip lies on Bottom + 2, so they share no cell.
    screen::RectSave(e->Top, e->Right + 2, e->Bottom + 1, lastCol, table.ShadowRight);
    screen::RectSetAttr(e->Top, e->Right + 2, e->Bottom + 1, lastCol, kShadowAttr);
  }
  if (e->Bottom <= kLastBottomStripBottom) {
    screen::RectSave(e->Bottom + 2, e->Left + 1, e->Bottom + 2, lastCol, table.ShadowBottom);
    screen::RectSetAttr(e->Bottom + 2, e->Left + 1, e->Bottom + 2, lastCol, kShadowAttr);
  }
}

void WindowShadowRemove() {
  const WindowEntry* e = CurrentWindowEntry();
  if (e == nullptr) return;
  const WindowTable& table = detail::Table();
  screen::MouseHidden hidden;
  // The tests match those in WindowShadowDraw, so a strip that was not saved for this window is
  // not painted back.
  if (e->Right <= kLastRightStripRight) screen::RectRestore(e->Top, e->Right + 2, table.ShadowRight);
  if (e->Bottom <= kLastBottomStripBottom) screen::RectRestore(e->Bottom + 2, e->Left + 1, table.ShadowBottom);
}

}  // namespace window
