// A fresh window system over a patterned desktop, for the window tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace window::testing {

// Every cell distinct enough that a wrong restore shows.
inline void DesktopPaint() {
  for (int row = 1; row <= screen::kRows; ++row) {
    for (int col = 1; col <= screen::kCols; ++col) {
      // One column on changes the letter by 1 and the attribute by 3, one row on by 7 and 5, so
      // cells put back a row or column off do not match.
      screen::CellAt(row, col) = {static_cast<std::uint8_t>('a' + (row * 7 + col) % 26),
                                  static_cast<std::uint8_t>((row * 5 + col * 3) % 128)};
    }
  }
}

// ts is the first member, so the terminal and clock are attached before the constructor body
// touches the screen and stay so until the destructor's check has run.
class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    screen::MouseReset();
    WindowSystemInit();
    DesktopPaint();
    // Copied after painting, as the picture that closing every window has to bring back.
    desktop = screen::Cells();
    hideCounter = screen::MouseHideCounter();
  }
  ~WindowTest() override { EXPECT_EQ(screen::MouseHideCounter(), hideCounter) << "mouse hide/show unbalanced"; }

  std::string Chars(int row, int col, int length) const { return ts.terminal.ModelText(row, col, length); }
  int AttrAt(int row, int col) const { return ts.terminal.ModelAttr(row, col); }

  screen::TestScreen ts;
  screen::TextScreen desktop{};
  int hideCounter = 0;
};

}  // namespace window::testing
