#include <gtest/gtest.h>

#include <string>

#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "controls/events.h"
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "tests/controls/controls_fixture.h"
#include "tests/support/memory_terminal.h"
#include "window/window.h"
#include "window/window_output.h"

namespace {

using namespace controls;
using controls_test::Attr;
using controls_test::ControlsTest;
using controls_test::kFrameBg;
using controls_test::kHighlightFg;
using screen::Cell;
using screen::kCols;
using screen::kRows;
using screen::TextScreen;

// A movable window with a shadow: interior rows 8-17 (10 rows), columns
// 20-50; its drag bar is row 7.
constexpr controls_test::WindowShape kMovable{.top = 8, .left = 20, .bottom = 17, .right = 50, .movable = 1};
constexpr controls_test::WindowShape kResizable{.top = 8, .left = 20, .bottom = 17, .right = 50, .resizable = 1};

struct Frame {
  int top, left, bottom, right;  // the frame rectangle
  bool Holds(int row, int col) const { return row >= top && row <= bottom && col >= left && col <= right; }
};

Frame FrameOf(int window) {
  const window::WindowEntry& w = *window::WindowEntryFind(window);
  return {w.Top - 1, w.Left - 1, w.Bottom + 1, w.Right + 1};
}

// Where the current window's shadow falls: one row down, two columns
// right, outside the frame, cut at the screen's edge.
bool InShadow(const Frame& f, int row, int col) {
  const Frame moved{f.top + 1, f.left + 2, f.bottom + 1, f.right + 2};
  return moved.Holds(row, col) && !f.Holds(row, col);
}

Cell At(const TextScreen& s, int row, int col) { return s[(row - 1) * kCols + col - 1]; }

class WindowDragTest : public ControlsTest {
 protected:
  WindowDragTest() {
    // A desktop where every cell differs from its neighbours.
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        screen::CellAt(row, col) = Cell{static_cast<std::uint8_t>('a' + (row * 7 + col) % 26),
                                        static_cast<std::uint8_t>(0x10 + (row + col) % 15)};
      }
    }
    desktop_ = screen::Cells();
  }

  // Presses at from, moves to to while holding, lets go there; returns
  // the event.
  int Drag(int fromRow, int fromCol, int toRow, int toCol) {
    ts.terminal.PushMouse(fromRow, fromCol, true);
    ts.terminal.PushMouse(toRow, toCol, true);
    ts.terminal.PushMouse(toRow, toCol, false);
    return Do();
  }

  // The screen shows the desktop, window 1 as image at its present frame,
  // and its shadow there only.
  void ExpectWindowShownAt(const TextScreen& image, const Frame& from) const {
    const Frame f = FrameOf(1);
    for (int row = 1; row <= kRows; ++row) {
      for (int col = 1; col <= kCols; ++col) {
        const Cell shown = At(screen::Cells(), row, col);
        if (f.Holds(row, col)) {
          ASSERT_EQ(shown, At(image, row - f.top + from.top, col - f.left + from.left)) << row << "," << col;
        } else if (InShadow(f, row, col)) {
          ASSERT_EQ(shown, (Cell{At(desktop_, row, col).ch, 0x08})) << row << "," << col;
        } else {
          ASSERT_EQ(shown, At(desktop_, row, col)) << row << "," << col;
        }
      }
    }
  }

  TextScreen desktop_{};
};

TEST_F(WindowDragTest, MovingStopsAtTheScreenEdges) {
  Open(1, kMovable);
  struct Case {
    int fromRow, fromCol, toRow, toCol;
    Frame expected;
  };
  const Case cases[] = {
      {7, 30, 25, 30, {14, 19, 25, 51}},  // down: the bottom frame line stops on row 25
      {14, 30, 1, 30, {2, 19, 13, 51}},       // up: the top frame line stops on row 2
      {2, 49, 2, 1, {2, 1, 13, 33}},          // grabbed near the right end, pulled left to column 1
      {2, 2, 2, 80, {2, 48, 13, 80}},         // and right to column 80
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Drag(c.fromRow, c.fromCol, c.toRow, c.toCol), kEventWindowMoved);
    const Frame f = FrameOf(1);
    EXPECT_EQ(f.top, c.expected.top);
    EXPECT_EQ(f.left, c.expected.left);
    EXPECT_EQ(f.bottom, c.expected.bottom);
    EXPECT_EQ(f.right, c.expected.right);
  }
  // The mouse may roam the whole screen again.
  ts.terminal.PushMouse(1, 1, false);
  int row = 0, col = 0, left = 0, right = 0;
  screen::MousePoll(row, col, left, right);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(col, 1);
}

TEST_F(WindowDragTest, MovedWindowKeepsItsContentsAndCastsItsShadowOnlyThere) {
  Open(1, kMovable);
  window::WindowPrint(window::kPrintCut, "contents");
  const TextScreen image = screen::Cells();
  const Frame from = FrameOf(1);
  ASSERT_EQ(Drag(7, 30, 12, 22), kEventWindowMoved);
  ASSERT_EQ(FrameOf(1).top, 12);
  ASSERT_EQ(FrameOf(1).left, 11);
  ExpectWindowShownAt(image, from);
  EXPECT_EQ(window::Windows().Image[0], "");
  window::WindowClose(1);
  EXPECT_EQ(screen::Cells(), desktop_);
}

TEST_F(WindowDragTest, OutlineCarriesTheTitleUntilItFirstMoves) {
  Open(1, kMovable);
  ts.terminal.PushMouse(7, 30, true);
  WhenIdle([&] {
    EXPECT_EQ(ts.terminal.Text(7, 32, 6), " Test ");
    EXPECT_EQ(ts.terminal.Attr(7, 19), Attr(kHighlightFg, kFrameBg));
    EXPECT_EQ(At(screen::Cells(), 10, 30), At(desktop_, 10, 30));  // the window is lifted off
    ts.terminal.PushMouse(9, 31, true);
  });
  WhenIdle([&] {
    EXPECT_EQ(ts.terminal.Text(9, 21, 30), std::string(30, '\xB0'));
    EXPECT_EQ(At(screen::Cells(), 7, 33), At(desktop_, 7, 33));
    ts.terminal.PushMouse(9, 31, false);
  });
  EXPECT_EQ(Do(), kEventWindowMoved);
  EXPECT_EQ(FrameOf(1).top, 9);
}

TEST_F(WindowDragTest, ControlsWorkAtTheirNewPlaces) {
  Open(1, kMovable);
  Button(1, kButtonNormal, "OK", 2, 3);  // screen row 9, columns 22-27
  EditFieldOpen(1, "abc", 4, 3, 15, 1, 10, 20);
  ASSERT_EQ(Drag(7, 30, 10, 25), kEventWindowMoved);  // 3 rows down, 5 columns left
  EXPECT_EQ(ts.terminal.ModelText(12, 17, 6), "< OK >");
  Click(12, 18);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 1);
  Click(9, 24);  // the old place, now outside the window
  EXPECT_THROW(Do(), screen::ScriptExhausted);
  ts.terminal.PushKeys("x\r");
  ASSERT_EQ(Do(0, 1), kEventEnter);
  EXPECT_EQ(ts.terminal.ModelText(14, 17, 3), "xbc");
}

TEST_F(WindowDragTest, ResizingKeepsTheTopLeftAndDropsTheControls) {
  Open(1, kResizable);
  Button(5, 1, "", 1, 31, kVerticalScrollBar, 10);
  const Frame before = FrameOf(1);
  ts.terminal.PushMouse(before.bottom, before.right, true);
  ts.terminal.PushMouse(20, 60, true);
  ts.terminal.PushMouse(21, 64, false);
  ASSERT_EQ(Do(), kEventHelp);
  EXPECT_EQ(ButtonCount(), 0);
  const Frame f = FrameOf(1);
  EXPECT_EQ(f.top, before.top);
  EXPECT_EQ(f.left, before.left);
  EXPECT_EQ(f.bottom, 21);
  EXPECT_EQ(f.right, 64);
  EXPECT_EQ(ts.terminal.ModelText(f.bottom, f.right, 1), "+");
  EXPECT_EQ(ts.terminal.ModelText(f.top, 39, 6), " Test ");
  // The interior shows what lay under the window; the shadow is only at the new place.
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      const bool interior = row > f.top && row < f.bottom && col > f.left && col < f.right;
      if (interior) {
        ASSERT_EQ(At(screen::Cells(), row, col), At(desktop_, row, col)) << row << "," << col;
      } else if (InShadow(f, row, col)) {
        ASSERT_EQ(At(screen::Cells(), row, col).attr, 0x08) << row << "," << col;
      } else if (!f.Holds(row, col)) {
        ASSERT_EQ(At(screen::Cells(), row, col), At(desktop_, row, col)) << row << "," << col;
      }
    }
  }
  window::WindowClose(1);
  EXPECT_EQ(screen::Cells(), desktop_);
}

TEST_F(WindowDragTest, ResizingStopsAtTheSmallestSizeAndTheScreenEdge) {
  Open(1, kResizable);
  ASSERT_EQ(Drag(18, 51, 2, 2), kEventHelp);
  EXPECT_EQ(window::WindowHeight(1), 3);
  EXPECT_EQ(window::WindowWidth(1), 6);
  ASSERT_EQ(Drag(11, 26, 25, 80), kEventHelp);
  const Frame f = FrameOf(1);
  EXPECT_EQ(f.bottom, 25);
  EXPECT_EQ(f.right, 80);
}

}  // namespace
