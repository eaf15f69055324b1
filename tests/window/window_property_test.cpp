/*
 * Runs 3000 random sequences of opening, raising, closing and printing on the window system and on
 * ScreenModel, comparing stack order, screen and mouse counter after each step. Every action goes
 * to both with the same arguments, or the two would drift apart. The generator has a fixed seed,
 * so with the same build a failing sequence and step come up again.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/window/screen_model.h"
#include "tests/window/window_fixture.h"
#include "window/window.h"
#include "window/window_output.h"

namespace window::testing {
namespace {

class Randomiser {
 public:
  // Both ends are included.
  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool OneIn(int n) { return Between(1, n) == 1; }

  // Mostly inside the bounds, in either corner order; now and then one edge out.
  OpenArgs Args() {
    OpenArgs a;
    a.top = Between(3, 24), a.bottom = Between(3, 24), a.left = Between(2, 79), a.right = Between(2, 79);
    // 2 and 25 are one row outside the limits of 3 and 24. Whichever edge gets the value, the open
    // has to be refused, even after the corners are swapped.
    if (OneIn(15)) (OneIn(2) ? a.top : a.bottom) = OneIn(2) ? 2 : 25;
    if (OneIn(15)) (OneIn(2) ? a.left : a.right) = OneIn(2) ? 1 : 80;
    a.textFg = Between(0, 15), a.textBg = Between(0, 7), a.frameFg = Between(0, 15), a.frameBg = Between(0, 7);
    a.highlightFg = Between(0, 15);
    a.movable = Between(0, 1), a.closeBox = Between(0, 1), a.resizable = Between(0, 1), a.modal = Between(0, 1);
    // 3 is neither single nor double and must give no lines, like 0.
    a.border = Between(0, 3);
    // Lengths up to 17 go past the 15 characters a title keeps.
    a.title = std::string(Between(0, 17), static_cast<char>(Between('A', 'Z')));
    // A blank at the end tests the trimming. An empty title is skipped, as it has no position to
    // choose.
    if (!a.title.empty() && OneIn(3)) a.title[Between(0, static_cast<int>(a.title.size()) - 1)] = ' ';
    return a;
  }

 private:
  std::mt19937 engine_{20240611};
};

std::vector<int> StackOf(const WindowTable& table) {
  // Only the first StackCount places are in use, bottom window first.
  return {table.WindowStack.begin(), table.WindowStack.begin() + table.StackCount};
}

using WindowPropertyTest = WindowTest;

// Whatever the order of opening, closing and raising, the screen is the
// desktop with every open window's own cells painted in stack order and
// only the top window's shadow.
TEST_F(WindowPropertyTest, ScreenAlwaysEqualsTheRepaintedModel) {
  Randomiser random;
  for (int sequence = 0; sequence < 3000; ++sequence) {
    WindowSystemInit();
    ScreenModel model(desktop);
    const int steps = random.Between(5, 40);
    for (int step = 0; step < steps; ++step) {
      // Of 20 values 8 open, 4 raise, 3 close and 5 print.
      const int action = random.Between(1, 20);
      const int slot = random.Between(0, kWindowCount);
      if (action <= 8) {
        const OpenArgs args = random.Args();
        // Nine times in ten a free slot is taken, so stacks grow; otherwise the slot may be open
        // already, or 0, which is refused.
        const int window = random.OneIn(10) ? slot : WindowFindFree() > 0 ? WindowFindFree() : slot;
        WindowOpenWith(window, args);
        model.Open(window, args);
      } else if (action <= 12) {
        WindowToFront(slot);
        model.ToFront(slot);
      } else if (action <= 15) {
        // Three in four draws of 0 become window 1, since closing everything too often would keep
        // the stacks shallow.
        const int window = slot == kAllWindows && !random.OneIn(4) ? 1 : slot;
        WindowClose(window);
        model.Close(window);
      } else if (WindowCurrent() >= 1) {
        // Put expects an interior position, so the ranges come from the current window's size.
        const int row = random.Between(1, WindowHeight(WindowCurrent()));
        const int col = random.Between(1, WindowWidth(WindowCurrent()));
        const char ch = static_cast<char>(random.Between('a', 'z'));
        WindowLocate(row, col);
        // A Stay mode, because moving on from the last row would scroll, which the model does not
        // do.
        WindowPrint(kPrintCutStay, std::string(1, ch));
        model.Put(row, col, ch);
      }
      ASSERT_EQ(StackOf(Windows()), model.Order()) << "sequence " << sequence << " step " << step;
      ASSERT_EQ(screen::Cells(), model.Paint()) << "sequence " << sequence << " step " << step;
      ASSERT_EQ(screen::MouseHideCounter(), hideCounter) << "sequence " << sequence << " step " << step;
    }
    // Also holds when no window is left open.
    WindowClose(kAllWindows);
    ASSERT_EQ(screen::Cells(), desktop) << "sequence " << sequence;
  }
}

}  // namespace
}  // namespace window::testing
