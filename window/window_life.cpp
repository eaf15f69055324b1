/*
 * Opens, closes and raises windows by saving and restoring rectangles of screen cells. Each open
 * window keeps the cells it covers, which are right only while the stacking order holds, so a
 * window is brought to the top before it is closed, and raising one lifts and repaints those above
 * it. The current window is the top of the stack and the one whose shadow is drawn; that shadow
 * comes off before any rectangle is saved or restored and goes back on last.
 */
#include <algorithm>

#include "common/vocabulary.h"
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "window/internal/window_state.h"
#include "window/window.h"
#include "window/window_output.h"

namespace window {
namespace {

using detail::CurrentHasShadow;
using detail::Entry;
using detail::IsOpen;
using detail::Table;

// Adds up distinct powers of two: movable, close box and double frame give 1 + 2 + 16 = 19, or -19
// when modal. Zero is replaced because it could not carry the modal sign.
int StyleCompose(const WindowStyle& s) {
  int style = 0;
  if (s.movable) style += kStyleMovable;
  if (s.closeBox) style += kStyleCloseBox;
  if (s.resizable) style += kStyleResizable;
  if (s.border == kBorderSingle) style += kStyleSingleFrame;
  if (s.border == kBorderDouble) style += kStyleDoubleFrame;
  if (style == 0) style = kStyleNoFrame;
  return s.modal ? -style : style;
}

std::string TitleFit(const std::string& title) {
  std::string fitted = title.substr(0, kTitleLength);
  fitted.resize(kTitleLength, ' ');
  return fitted;
}

void StackPush(int window) {
  WindowTable& table = Table();
  table.CurrentWindow = window;
  // There is no bounds check: the array suffices because a window number is on the stack at most
  // once, WindowOpen having closed the slot first.
  table.WindowStack[table.StackCount++] = window;
}

}  // namespace

void WindowOpen(int window, int top, int left, int bottom, int right, int textFg, int textBg, int frameFg, int frameBg,
                int highlightFg, const WindowStyle& windowStyle, const std::string& title) {
  if (!detail::IsSlot(window)) return;
  if (top > bottom) std::swap(top, bottom);
  if (left > right) std::swap(left, right);
  if (left < kMinLeft || top < kMinTop || right > kMaxRight || bottom > kMaxBottom) return;
  // Reusing an open slot closes its old window first. This comes after the range checks, so a
  // rejected call leaves that window untouched.
  WindowClose(window);
  const int style = StyleCompose(windowStyle);
  const std::string borderString = BorderStyleString(style);
  {
    screen::MouseHidden hidden;
    // The window about to be covered loses its shadow before anything is saved.
    if (Table().StackCount > 0 && CurrentHasShadow()) WindowShadowRemove();
    WindowEntry& e = Entry(window);
    e = WindowEntry{.Id = window,
                    .Top = top,
                    .Left = left,
                    .Bottom = bottom,
                    .Right = right,
                    .CursorRow = 1,
                    .CursorCol = 1,
                    .HighlightFg = highlightFg,
                    .TextFg = textFg,
                    .TextBg = textBg,
                    .FrameFg = frameFg,
                    .FrameBg = frameBg,
                    .Style = style,
                    .Title = TitleFit(title)};
    // The entry must be filled in by now, since the save ignores a slot whose Id is not open, and
    // the box must not be drawn yet, or it would be saved as background.
    WindowBackgroundSave(window);
    screen::BoxDraw(top - 1, left - 1, bottom + 1, right + 1, frameFg, frameBg, borderString, common::kTrue);
  }
  StackPush(window);
  // Title and shadow act on the current window, so they have to follow StackPush.
  WindowTitleDraw();
  if (CurrentHasShadow()) WindowShadowDraw();
}

void WindowClose(int window) {
  WindowTable& table = Table();
  if (window == kAllWindows) {
    // Top down, so each window gives back exactly what lay beneath it.
    for (int position = table.StackCount; position >= 1; --position) WindowClose(table.WindowStack[position - 1]);
    return;
  }
  if (!IsOpen(window)) return;
  // Only the top window's saved background can be painted back without damaging others.
  WindowToFront(window);
  if (CurrentHasShadow()) WindowShadowRemove();
  detail::CloseHooksRun();
  screen::MouseHidden hidden;
  // Must precede freeing the Id, because the restore does nothing for a closed slot.
  WindowBackgroundRestore(window);
  table.Background[window - 1].clear();
  table.Image[window - 1].clear();
  Entry(window).Id = kFreeSlot;
  table.WindowStack[--table.StackCount] = kFreeSlot;
  if (table.StackCount > 0) {
    table.CurrentWindow = table.WindowStack[table.StackCount - 1];
    if (CurrentHasShadow()) WindowShadowDraw();
  } else {
    table.CurrentWindow = kNoWindow;
  }
}

void WindowToFront(int window) {
  WindowTable& table = Table();
  if (!IsOpen(window) || window == table.CurrentWindow) return;
  {
    screen::MouseHidden hidden;
    if (CurrentHasShadow()) WindowShadowRemove();
    // Lift every window above the target off the screen, top first, then the target.
    int position = table.StackCount;
    // Ends because an open window is always on the stack. Raising 3 in the stack 3, 5, 7 lifts 7,
    // 5 and then 3; the next loop puts back 5 and 7 one place lower, and 3 goes on top, giving 5,
    // 7, 3. Backgrounds are saved afresh on the way, as each window now covers different cells.
    for (; table.WindowStack[position - 1] != window; --position) {
      WindowImageSave(table.WindowStack[position - 1]);
      WindowBackgroundRestore(table.WindowStack[position - 1]);
    }
    WindowImageSave(window);
    WindowBackgroundRestore(window);
    // Put the lifted ones back in their old order, one place lower.
    for (int above = position + 1; above <= table.StackCount; ++above) {
      const int lifted = table.WindowStack[above - 1];
      WindowBackgroundSave(lifted);
      WindowImageRestore(lifted);
      WindowImageClear(lifted);
      table.WindowStack[above - 2] = lifted;
    }
    WindowBackgroundSave(window);
    WindowImageRestore(window);
    WindowImageClear(window);
  }
  table.CurrentWindow = window;
  table.WindowStack[table.StackCount - 1] = window;
  if (CurrentHasShadow()) WindowShadowDraw();
}

}  // namespace window
