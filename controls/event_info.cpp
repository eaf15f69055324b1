/*
 * Hands out what WindowDo recorded and finds the window under a screen cell. Selector 0 must be
 * asked first, since it moves the pending details to the latched copy that the other selectors
 * read.
 */
#include "controls/events.h"
#include "controls/internal/controls_state.h"
#include "window/window.h"

namespace controls {

int WindowEventInfo(int selector) {
  detail::EventRecord& r = detail::S().events;
  switch (selector) {
    case kInfoEvent:
      // The code stays pending: without a window WindowDo sets none, and
      // the last one is handed out again.
      r.Latched = r.Pending;
      // Asking selector 0 again before a new event therefore latches zeros, although the code
      // repeats.
      r.Pending = {};
      return r.Code;
    case kInfoButton:
      return r.Latched.ButtonId;
    case kInfoEditField:
      return r.Latched.EditFieldId;
    case kInfoWindowClick:
      return r.Latched.WindowClick;
    case kInfoAreaRow:
      return r.Latched.AreaRow;
    case kInfoAreaCol:
      return r.Latched.AreaCol;
    case kInfoScroll:
      return r.Latched.ScrollValue;
    default:
      return 0;
  }
}

int WindowAt(int row, int col) {
  const window::WindowTable& table = window::Windows();
  for (int position = table.StackCount; position >= 1; --position) {
    const window::WindowEntry* w = window::WindowEntryFind(table.WindowStack[position - 1]);
    if (w == nullptr) continue;
    // The interior is widened by one cell on each side to take in the frame.
    if (row >= w->Top - 1 && row <= w->Bottom + 1 && col >= w->Left - 1 && col <= w->Right + 1) return w->Id;
  }
  return 0;
}

}  // namespace controls
