#include "controls/internal/window_drag.h"

#include <string>

#include "common/vocabulary.h"
#include "controls/buttons.h"
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace controls::detail {
namespace {

struct Rect {
  int top, left, bottom, right;  // interior
};

// A window's frame drawn over the screen, with the cells it covers kept to
// put back.
class Outline {
 public:
  void Draw(const Rect& r, int fg, int bg, const std::string& border) {
    at_ = r;
    screen::RectSave(r.top - 1, r.left - 1, r.top - 1, r.right + 1, top_);
    screen::RectSave(r.bottom + 1, r.left - 1, r.bottom + 1, r.right + 1, bottom_);
    screen::RectSave(r.top - 1, r.left - 1, r.bottom + 1, r.left - 1, left_);
    screen::RectSave(r.top - 1, r.right + 1, r.bottom + 1, r.right + 1, right_);
    screen::BoxDraw(r.top - 1, r.left - 1, r.bottom + 1, r.right + 1, fg, bg, border, common::kFalse);
  }
  void Erase() const {
    screen::RectRestore(at_.top - 1, at_.left - 1, top_);
    screen::RectRestore(at_.bottom + 1, at_.left - 1, bottom_);
    screen::RectRestore(at_.top - 1, at_.left - 1, left_);
    screen::RectRestore(at_.top - 1, at_.right + 1, right_);
  }

 private:
  Rect at_{};
  screen::SavedRect top_, bottom_, left_, right_;
};

// Follows the mouse from the press to the release, moving the outline by
// each change of cell; change(rect, rows, cols) applies a movement.
template <typename Change>
void Follow(Pointer last, Outline& outline, Rect& work, const window::WindowEntry& w, const std::string& border,
            Change change) {
  Pointer m = last;
  do {
    m = PointerNext(m);
    if (m.row == last.row && m.col == last.col) continue;
    screen::MouseHidden hidden;
    outline.Erase();
    change(work, m.row - last.row, m.col - last.col);
    last = m;
    outline.Draw(work, w.HighlightFg, w.FrameBg, border);
  } while (m.left);
}

Rect RectOf(const window::WindowEntry& w) { return {w.Top, w.Left, w.Bottom, w.Right}; }

// The current window lifted off the screen (its shadow too), with its
// first outline drawn in its place; the pointer is left hidden.
struct Lifted {
  Lifted()
      : w(*window::CurrentWindowEntry()),
        border(window::BorderStyleString(w.Style)),
        shadow(border[window::kBorderShadow] == window::kShadowMark),
        work(RectOf(w)) {
    screen::MouseHide();
    window::WindowImageSave(w.Id);
    window::WindowBackgroundRestore(w.Id);
    if (shadow) window::WindowShadowRemove();
    outline.Draw(work, w.HighlightFg, w.FrameBg, border);
  }
  window::WindowEntry& w;
  const std::string border;
  const bool shadow;
  Rect work;
  Outline outline;
};

}  // namespace

void WindowMoveByMouse(const Pointer& press) {
  Lifted lifted;
  auto& [w, border, shadow, work, outline] = lifted;
  window::WindowTitleDraw();  // into the first outline only
  screen::MouseShow();
  // The frame stays within rows 2 to 25 and columns 1 to 80.
  const int height = window::WindowHeight(w.Id);
  screen::MouseSetLimits(2, press.col - w.Left + 2, 24 - height, press.col - w.Right + 79);
  Follow(press, outline, work, w, border, [](Rect& r, int rows, int cols) {
    r.top += rows;
    r.bottom += rows;
    r.left += cols;
    r.right += cols;
  });
  screen::MouseHide();
  outline.Erase();
  w.Top = work.top;
  w.Left = work.left;
  w.Bottom = work.bottom;
  w.Right = work.right;
  window::WindowBackgroundSave(w.Id);
  window::WindowImageRestore(w.Id);
  if (shadow) window::WindowShadowDraw();
  window::WindowImageClear(w.Id);
  screen::MouseShow();
  screen::MouseSetLimits(1, 1, screen::kRows, screen::kCols);
}

void WindowResizeByMouse(const Pointer& press) {
  ButtonClose(0);
  Lifted lifted;
  auto& [w, border, shadow, work, outline] = lifted;
  screen::MouseShow();
  // The interior keeps at least 3 rows and 6 columns.
  screen::MouseSetLimits(w.Top + 3, w.Left + 6, screen::kRows, screen::kCols);
  Follow(press, outline, work, w, border, [](Rect& r, int rows, int cols) {
    r.bottom += rows;
    r.right += cols;
  });
  screen::MouseHide();
  outline.Erase();
  if (shadow) window::WindowShadowRemove();
  window::WindowBackgroundRestore(w.Id);
  w.Bottom = work.bottom;
  w.Right = work.right;
  window::WindowBackgroundSave(w.Id);
  screen::BoxDraw(w.Top - 1, w.Left - 1, w.Bottom + 1, w.Right + 1, w.FrameFg, w.FrameBg, border, common::kFalse);
  window::WindowImageClear(w.Id);
  window::WindowTitleDraw();
  if (shadow) window::WindowShadowDraw();
  screen::MouseShow();
  screen::MouseSetLimits(1, 1, screen::kRows, screen::kCols);
}

}  // namespace controls::detail
