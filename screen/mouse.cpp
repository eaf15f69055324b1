/*
 * Acts as a mouse driver whose functions are chosen by the number in ax, fed by the decoder's
 * queued mouse changes. The wrappers go through MouseCall, which settles on its first call whether
 * there is a mouse and ignores calls when there is none. A poll takes at most one change from the
 * queue, so a caller sees each press and release in turn.
 */
#include "screen/mouse.h"

#include <algorithm>

#include "common/vocabulary.h"
#include "screen/internal/state.h"

namespace screen {
namespace {

using detail::S;

// The driver's functions over the terminal's queued mouse changes.
void DriverCall(int& ax, int& bx, int& cx, int& dx) {
  detail::MouseDriver& m = S().mouse;
  switch (ax) {
    case 0:
      // Only tested and present survive a reset; limits, position, buttons and hide counter start
      // afresh.
      m = detail::MouseDriver{m.tested, m.present};
      ax = -1;  // FFFFh: installed
      bx = 2;
      break;
    case 1:
      // The counter stops at 0: after two hides it takes two shows to get back, and a surplus show
      // is not saved up.
      if (m.hideCounter < 0) ++m.hideCounter;
      break;
    case 2:
      --m.hideCounter;
      break;
    case 3: {
      detail::PumpInput();
      // Changes come in arrival order: one behind a waiting key waits for
      // it, except while a button is held, so a release is never stuck.
      auto& events = S().decoder.Events();
      auto next = std::find_if(events.begin(), events.end(), [](const Input& e) { return e.mouse.has_value(); });
      if (next != events.begin() && m.buttons == 0) next = events.end();
      if (next != events.end()) {
        const MouseChange c = *next->mouse;
        events.erase(next);
        m.x = (c.col - 1) * 8;
        m.y = (c.row - 1) * 8;
        m.buttons = (c.left ? 1 : 0) | (c.right ? 2 : 0);
      }
      // The terminal's pointer goes where it likes; the limits clamp what we report.
      bx = m.buttons;
      cx = std::clamp(m.x, m.minX, m.maxX);
      dx = std::clamp(m.y, m.minY, m.maxY);
      break;
    }
    case 7:
      // Sorted, because std::clamp in function 3 needs the lower limit first.
      m.minX = std::min(cx, dx);
      m.maxX = std::max(cx, dx);
      break;
    case 8:
      m.minY = std::min(cx, dx);
      m.maxY = std::max(cx, dx);
      break;
    default:
      break;
  }
}

}  // namespace

void MouseCall(int& ax, int& bx, int& cx, int& dx) {
  detail::MouseDriver& m = S().mouse;
  if (!m.tested && !CurrentTerminal().MouseAvailable()) {
    m.present = false;
    m.tested = true;
  }
  if (m.tested && !m.present) return;
  DriverCall(ax, bx, cx, dx);
  if (!m.tested) {
    m.present = ax != 0;
    m.tested = true;
  }
}

void MouseReset() {
  int ax = 0, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
}

void MouseShow() {
  int ax = 1, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
}

void MouseHide() {
  int ax = 2, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
}

// Column 80 becomes pixel 79 * 8 = 632, and MousePoll turns it back with 632 / 8 + 1 = 80.
void MouseSetLimits(int top, int left, int bottom, int right) {
  int ax = 7, bx = 0, cx = (left - 1) * 8, dx = (right - 1) * 8;
  MouseCall(ax, bx, cx, dx);
  ax = 8, bx = 0, cx = (top - 1) * 8, dx = (bottom - 1) * 8;
  MouseCall(ax, bx, cx, dx);
}

void MousePoll(int& row, int& col, int& leftDown, int& rightDown) {
  // These zeros remain when MouseCall returns early, and come out as cell (1, 1) with the buttons
  // up.
  int ax = 3, buttons = 0, x = 0, y = 0;
  MouseCall(ax, buttons, x, y);
  row = y / 8 + 1;
  col = x / 8 + 1;
  leftDown = (buttons & 1) ? common::kTrue : common::kFalse;
  rightDown = (buttons & 2) ? common::kTrue : common::kFalse;
}

int MouseHideCounter() { return S().mouse.hideCounter; }

bool MousePresent() { return S().mouse.present; }

}  // namespace screen
