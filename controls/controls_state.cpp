/*
 * Holds the one state object behind buttons, edit fields and events, and registers the window
 * hooks that empty the tables and close a window's controls.
 */
#include "controls/internal/controls_state.h"

#include "window/window_output.h"

namespace controls::detail {
namespace {

void TablesEmpty() {
  State& s = S();
  s.buttons = {};
  s.buttonCount = 0;
  s.fields = {};
  s.fieldCount = 0;
}

// Id 0 means the current window, so the closing window must still be current when this runs.
void WindowControlsClose() {
  EditFieldClose(0);
  ButtonClose(0);
}

}  // namespace

State& S() {
  static State state;
  return state;
}

void WindowHooksRegister() {
  window::WindowInitHookRegister(&TablesEmpty);
  window::WindowCloseHookRegister(&WindowControlsClose);
}

std::string EditFieldSlot(const std::string& text) {
  // "AB" becomes AB, a NUL and 252 blanks; 255 characters or more leave no NUL.
  std::string slot = (text + '\0').substr(0, kEditFieldSlot);
  slot.resize(kEditFieldSlot, ' ');
  return slot;
}

bool CurrentResizable() {
  const window::WindowEntry* w = window::CurrentWindowEntry();
  return w != nullptr && window::BorderHas(w->Style, window::kBorderBottomRight, window::kResizeMark);
}

int ScreenCharAt(int row, int col) {
  if (row < 1 || row > screen::kRows || col < 1 || col > screen::kCols) return 0;
  return screen::CellAt(row, col).ch;
}

}  // namespace controls::detail
