// A test screen with the window system started, a dialog window to put
// controls in, scripted input and readers for what WindowDo reports.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>

#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "controls/events.h"
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace controls_test {

// Terminal input bytes of the keys, as xterm sends them.
namespace bytes {
inline const std::string kF1 = "\x1bOP";
inline const std::string kEnter = "\r";
inline const std::string kTab = "\t";
inline const std::string kShiftTab = "\x1b[Z";
inline const std::string kEsc = "\x1b";
inline const std::string kUp = "\x1b[A";
inline const std::string kDown = "\x1b[B";
inline const std::string kRight = "\x1b[C";
inline const std::string kLeft = "\x1b[D";
inline const std::string kHome = "\x1b[H";
inline const std::string kEnd = "\x1b[F";
inline const std::string kPgUp = "\x1b[5~";
inline const std::string kPgDn = "\x1b[6~";
inline const std::string kIns = "\x1b[2~";
inline const std::string kDel = "\x1b[3~";
inline const std::string kCtrlEnd = "\x1b[1;5F";
inline const std::string kBackspace = "\x7f";
}  // namespace bytes

// Colours of the dialog the tests open.
inline constexpr int kTextFg = 0;
inline constexpr int kTextBg = 7;
inline constexpr int kFrameFg = 15;
inline constexpr int kFrameBg = 1;
inline constexpr int kHighlightFg = 14;

struct WindowShape {
  int top = 7, left = 20, bottom = 18, right = 60;
  int movable = 0, closeBox = 0, resizable = 0, modal = 0;
};

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() {
    screen::MouseReset();
    window::WindowSystemInit();
    ts.terminal.onIdle = [this] { Idle(); };
  }

  void Open(int handle, const WindowShape& s = {}) {
    window::WindowOpen(handle, s.top, s.left, s.bottom, s.right, kTextFg, kTextBg, kFrameFg, kFrameBg, kHighlightFg,
                       {.movable = s.movable != 0,
                        .closeBox = s.closeBox != 0,
                        .resizable = s.resizable != 0,
                        .modal = s.modal != 0},
                       "Test");
  }
  static void Button(int id, int state, const std::string& label, int row, int col, int kind = controls::kCommandButton,
                     int lastRow = 0, int lastCol = 0) {
    controls::ButtonOpen(id, state, label, row, col, lastRow, lastCol, kind);
  }
  // WindowDo once; the event code it left pending.
  static int Do(int focus = 0, int field = 0) {
    int offset = 0;
    return Do(focus, field, offset);
  }
  static int Do(int focus, int field, int& offset) {
    controls::WindowDo(focus, field, offset);
    return controls::WindowEventInfo(controls::kInfoEvent);
  }
  void Click(int row, int col) {
    ts.terminal.PushMouse(row, col, true);
    ts.terminal.PushMouse(row, col, false);
  }
  // Runs one step each time the program waits with no input left.
  void WhenIdle(std::function<void()> step) { steps_.push_back(std::move(step)); }

  screen::TestScreen ts;

 private:
  void Idle() {
    if (steps_.empty()) throw screen::ScriptExhausted{};
    auto step = std::move(steps_.front());
    steps_.pop_front();
    step();
  }
  std::deque<std::function<void()>> steps_;
};

inline int Attr(int fg, int bg) { return screen::ColorAttr(fg, bg); }

}  // namespace controls_test
