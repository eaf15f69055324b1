// Drives the application's screens on the in-memory terminal from a
// script of keys, keeping what each screen showed.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/internal/app_state.h"
#include "screen/keyboard.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace app {

class ScriptedScreen : public ::testing::Test {
 protected:
  // The screen as start-up leaves it: the window system ready, colours on.
  ScriptedScreen() {
    window::WindowSystemInit();
    detail::S().colourDisplay = common::kTrue;
    screen::PrintAt(1, 1, std::string(screen::kRows * screen::kCols, '.'), 0x17);
    desktop = screen::Cells();
  }

  // Each step's keys are sent when the program waits, and the screen the
  // terminal showed just before them is kept; a wait with no step left ends
  // the test with screen::ScriptExhausted.
  void Script(std::vector<std::string> steps) {
    screen::InputDiscard();
    seen.clear();
    ts.terminal.onIdle = [this, steps]() mutable {
      if (steps.empty()) throw screen::ScriptExhausted{};
      seen.push_back(ts.terminal.shown);
      ts.terminal.PushKeys(steps.front());
      steps.erase(steps.begin());
    };
  }

  std::string Seen(std::size_t step, int row, int col, int length) const {
    return screen::CellsText(seen.at(step), row, col, length);
  }
  int SeenAttr(std::size_t step, int row, int col) const { return screen::CellsAttr(seen.at(step), row, col); }
  // Whether the text stood anywhere on the screen before that step.
  bool Showed(std::size_t step, const std::string& text) const {
    if (step >= seen.size()) return false;
    std::string all;
    for (const screen::Cell& c : seen[step]) all.push_back(static_cast<char>(c.ch));
    return all.find(text) != std::string::npos;
  }

  screen::TestScreen ts;
  screen::TextScreen desktop;
  std::vector<screen::TextScreen> seen;
};

}  // namespace app
