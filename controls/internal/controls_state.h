// The controls module's state, in one place, and the helpers its files
// share.
#pragma once

#include <array>
#include <string>

#include "common/vocabulary.h"
#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "window/window.h"

namespace controls::detail {

struct EventValues {
  int ButtonId = 0;
  int EditFieldId = 0;
  int WindowClick = 0;
  int CloseBox = 0;
  int ScrollValue = 0;
  int AreaRow = 0;
  int AreaCol = 0;
};

// WindowDo sets the pending values; WindowEventInfo(0) latches them.
struct EventRecord {
  int Code = 0;
  EventValues Pending;
  EventValues Latched;
};

struct State {
  std::array<ButtonEntry, kButtonRows> buttons{};
  int buttonCount = 0;
  std::array<EditFieldEntry, kEditFieldRows> fields{};
  int fieldCount = 0;
  int insertMode = common::kFalse;
  EventRecord events;
};

State& S();

// Lets WindowSystemInit empty the tables and WindowClose drop a closing
// window's controls; cheap to call on every open.
void WindowHooksRegister();

// A field's text slot: the text, a NUL, blanks; cut to kEditFieldSlot.
std::string EditFieldSlot(const std::string& text);

// A screen cell of a window's interior.
struct Place {
  int row = 0;
  int col = 0;
};
// The screen cell of window-relative (row, col) in that window's entry.
inline Place ScreenPlace(const window::WindowEntry& w, int row, int col) {
  return {w.Top + row - 1, w.Left + col - 1};
}

// The current window's border string has the resize corner.
bool CurrentResizable();

// The character of a screen cell, or 0 off the screen.
int ScreenCharAt(int row, int col);

}  // namespace controls::detail
