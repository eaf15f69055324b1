// A dialog with an edit field and two command buttons in a real terminal,
// for the end-to-end tests of the controls. Row 25 reports every event;
// Tab moves between the field and the buttons; "Quit" or Esc ends it.
#include <cstdio>
#include <memory>
#include <string>

#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "controls/events.h"
#include "screen/curses_terminal.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"

namespace {

// Opens one window with a text field and two buttons, then loops: wait for an event, print it with
// the field's text on the bottom row, and decide whether to stop or where the focus goes. Fields
// and buttons are numbered separately, so the field and the OK button can both be 1.
constexpr int kField = 1;
constexpr int kOk = 1;
constexpr int kQuit = 2;

void Report(int event, int button) {
  std::string line = "event " + std::to_string(event) + " button " + std::to_string(button) + " text [" +
                     controls::EditFieldGetText(kField) + "]";
  // Padding to the full width wipes what a longer earlier report left on the row; a line that is
  // too long is cut.
  line.resize(screen::kCols, ' ');
  screen::PrintAt(screen::kRows, 1, line, 0x1F);
}

void DialogRun() {
  window::WindowOpen(1, 8, 20, 14, 60, 0, 7, 0, 7, 15, {.movable = true, .modal = true, .border = window::kBorderDouble},
                     "Demo");
  controls::EditFieldOpen(kField, "", 2, 3, 15, 1, 20, 79);
  int state = controls::kButtonDefault;
  controls::ButtonOpen(kOk, state, "OK", 5, 5, 0, 0, controls::kCommandButton);
  state = controls::kButtonNormal;
  controls::ButtonOpen(kQuit, state, "Quit", 5, 20, 0, 0, controls::kCommandButton);
  bool editing = true;
  int offset = 0;
  for (;;) {
    // Field number 0 means that no field is being edited. The event details are read right after
    // this call, since they describe the event it returned with.
    controls::WindowDo(kOk, editing ? kField : 0, offset);
    const int event = controls::WindowEventInfo(controls::kInfoEvent);
    const int button = controls::WindowEventInfo(controls::kInfoButton);
    Report(event, button);
    if (event == controls::kEventEscape || (event == controls::kEventButton && button == kQuit)) return;
    if (event == controls::kEventTab || event == controls::kEventBackTab) editing = !editing;
    if (event == controls::kEventEditField) editing = true;
  }
}

}  // namespace

int main() {
  const auto terminal = screen::CursesTerminalOpen("controls_demo");
  if (!terminal) return 1;
  screen::ScreenColor(7, 1);
  screen::ScreenCls();
  screen::MouseReset();
  window::WindowSystemInit();
  DialogRun();
  window::WindowClose(window::kAllWindows);
  // The last report and the closed window must be drawn before the terminal is given back.
  screen::Flush();
  terminal->Restore();
}
