/*
 * Drives the window event loop with scripted keys and mouse states, and checks which event a call
 * returns, which details it leaves and how the buttons look meanwhile. The fixture opens a window
 * with two command buttons and an edit field; a test queues input, calls Do and then reads the
 * details through WindowEventInfo. Input pushed from a WhenIdle callback comes after the loop has
 * handled what was queued before, so a callback can also inspect the screen halfway through a
 * call. Input that yields no event runs the script dry, and the resulting ScriptExhausted is the
 * proof that nothing was reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "controls/events.h"
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "tests/controls/controls_fixture.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace {

using namespace controls;
using namespace controls_test::bytes;
using controls_test::Attr;
using controls_test::ControlsTest;
using controls_test::kHighlightFg;
using controls_test::kTextBg;
using controls_test::kTextFg;
using screen::ScriptExhausted;

// In window 1 (interior rows 7-18, columns 20-60): "OK" (state 2) covers
// row 16, columns 24-29; "Stop" (state 1) columns 34-41; field 1 lies on
// row 9 from column 22, 10 cells wide.
constexpr int kButtonRow = 16;
constexpr int kOkCol = 25;
constexpr int kStopCol = 36;
// Inside the window, but clear of the field on row 9 and the buttons on row 16.
constexpr int kEmptyRow = 12;
constexpr int kEmptyCol = 45;

class EventLoopTest : public ControlsTest {
 protected:
  // Positions are relative to the interior: row 10, column 5 in a window at row 7, column 20 gives
  // screen row 7 + 10 - 1 = 16 and column 20 + 5 - 1 = 24.
  explicit EventLoopTest(const controls_test::WindowShape& shape = {}) {
    Open(1, shape);
    Button(1, kButtonDefault, "OK", 10, 5);
    Button(2, kButtonNormal, "Stop", 10, 15);
    EditFieldOpen(1, "abc", 3, 3, 15, 1, 10, 40);
  }
  // The look of a command button, read from its first cell as last shown
  // (while the program waits) or as the model holds it (after WindowDo).
  enum class Look { kNormal, kDefault, kPressed, kOther };
  Look LookAt(int col) const { return LookOf(ts.terminal.Attr(kButtonRow, col)); }
  static Look ModelLookAt(int col) { return LookOf(screen::MemoryTerminal::ModelAttr(kButtonRow, col)); }
  // Tells the looks apart by colour alone: a pressed button has the normal text and background
  // colours swapped, a default one has the highlight colour on the normal background.
  static Look LookOf(int attr) {
    if (attr == Attr(kTextBg, kTextFg)) return Look::kPressed;
    if (attr == Attr(kHighlightFg, kTextBg)) return Look::kDefault;
    if (attr == Attr(kTextFg, kTextBg)) return Look::kNormal;
    return Look::kOther;
  }
  static constexpr int kOkFirst = 24;
  static constexpr int kStopFirst = 34;
};

// One key and the event it must give with the focus on a button or in an edit field.
struct KeyCase {
  const char* name;
  std::string bytes;
  int buttonMode;  // 0: ignored
  int editMode;    // 0: an editing key or ignored; editing goes on
};

TEST_F(EventLoopTest, EveryKeyGivesItsEventInBothModes) {
  const KeyCase cases[] = {
      {"F1", kF1, kEventHelp, kEventHelp},
      {"Enter", kEnter, kEventEnter, kEventEnter},
      {"Tab", kTab, kEventTab, kEventTab},
      {"Shift-Tab", kShiftTab, kEventBackTab, kEventBackTab},
      {"Esc", kEsc, kEventEscape, kEventEscape},
      {"Up", kUp, kEventUp, kEventUp},
      {"Down", kDown, kEventDown, kEventDown},
      {"Left", kLeft, kEventLeft, 0},
      {"Right", kRight, kEventRight, 0},
      {"space", " ", kEventSpace, 0},
      {"Home", kHome, kEventHome, 0},
      {"End", kEnd, kEventEnd, 0},
      {"PgUp", kPgUp, kEventPageUp, 0},
      {"PgDn", kPgDn, kEventPageDown, 0},
      {"Ins", kIns, 0, kEventInsert},
      {"Del", kDel, 0, 0},
      {"Backspace", kBackspace, 0, 0},
      {"Ctrl-End", kCtrlEnd, 0, 0},
      {"letter", "q", 0, 0},
  };
  for (const KeyCase& c : cases) {
    for (const bool edit : {false, true}) {
      // Keys such as Left and Home are events on a button but move within the text while editing;
      // Ins is the reverse, an event while editing and ignored on a button.
      const int expected = edit ? c.editMode : c.buttonMode;
      // An ignored key is followed by Enter, which must then end the call.
      ts.terminal.PushKeys(expected != 0 ? c.bytes : c.bytes + kEnter);
      EXPECT_EQ(Do(1, edit ? 1 : 0), expected != 0 ? expected : kEventEnter) << c.name << (edit ? " edit" : " button");
    }
  }
}

TEST_F(EventLoopTest, SelectorsReadTheLatchedValues) {
  Click(kButtonRow, kOkCol);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 1);
  Click(kButtonRow, kStopCol);
  int offset = 0;
  // WindowDo is called directly here because the test needs the moment before the event code is
  // read. Until then the details of the previous event stay readable; reading kInfoEvent brings in
  // the new ones, and reading it once more clears them.
  WindowDo(0, 0, offset);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 1);  // still the previous event's
  EXPECT_EQ(WindowEventInfo(kInfoEvent), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 2);
  EXPECT_EQ(WindowEventInfo(kInfoEvent), kEventButton);  // the code stays
  EXPECT_EQ(WindowEventInfo(kInfoButton), 0);           // the details were taken
  EXPECT_EQ(WindowEventInfo(4), 0);
  window::WindowClose(window::kAllWindows);
  WindowDo(0, 0, offset);  // no window: returns at once
  EXPECT_EQ(WindowEventInfo(kInfoEvent), kEventButton);
}

TEST_F(EventLoopTest, AButtonTakesClicksFromItsOpeningToItsClosingBracket) {
  struct Case {
    int col;
    int button;  // 0: a click on the window beside the buttons
  };
  // Columns on both sides of each bracket: "< OK >" fills six cells from column 24, so 24 and 29
  // hit it while 23 and 30 fall on the window.
  for (const Case c : {Case{23, 0}, {24, 1}, {29, 1}, {30, 0}, {33, 0}, {34, 2}, {41, 2}, {42, 0}}) {
    Click(kButtonRow, c.col);
    const int event = Do();
    EXPECT_EQ(event, c.button != 0 ? kEventButton : kEventWindowClick) << "column " << c.col;
    EXPECT_EQ(WindowEventInfo(kInfoButton), c.button) << "column " << c.col;
  }
}

TEST_F(EventLoopTest, CommandButtonShowsPressedOnlyWhileTheMouseHoldsIt) {
  std::vector<Look> seen;
  ts.terminal.PushMouse(kButtonRow, kOkCol, true);
  // Each callback records the look before pushing the next mouse state, so the three entries
  // follow the press, the drag off the button and the drag back onto it.
  WhenIdle([&] {
    seen.push_back(LookAt(kOkFirst));
    ts.terminal.PushMouse(kEmptyRow, kEmptyCol, true);
  });
  WhenIdle([&] {
    seen.push_back(LookAt(kOkFirst));
    ts.terminal.PushMouse(kButtonRow, kOkCol + 2, true);
  });
  WhenIdle([&] {
    seen.push_back(LookAt(kOkFirst));
    ts.terminal.PushMouse(kButtonRow, kOkCol + 2, false);
  });
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 1);
  EXPECT_EQ(seen, (std::vector<Look>{Look::kPressed, Look::kDefault, Look::kPressed}));
  // The release ended the call, so the look is read from the model; the button is back to its
  // default look although it was last seen pressed.
  EXPECT_EQ(ModelLookAt(kOkFirst), Look::kDefault);
  EXPECT_EQ(ButtonGetState(1), kButtonDefault);
  EXPECT_THROW(Do(), ScriptExhausted);  // one event only
}

TEST_F(EventLoopTest, DraggingFromOneButtonToAnotherAndOffGivesNoButtonEvent) {
  ts.terminal.PushMouse(kButtonRow, kOkCol, true);
  // The press look follows the mouse from OK to Stop, yet the states set at opening stay 2 and 1,
  // which is what both buttons return to.
  WhenIdle([&] { ts.terminal.PushMouse(kButtonRow, kStopCol, true); });
  WhenIdle([&] {
    EXPECT_EQ(LookAt(kOkFirst), Look::kDefault);
    EXPECT_EQ(LookAt(kStopFirst), Look::kPressed);
    ts.terminal.PushMouse(kEmptyRow, kEmptyCol, false);
  });
  ASSERT_EQ(Do(), kEventWindowClick);  // on the window's own empty space
  EXPECT_EQ(WindowEventInfo(kInfoWindowClick), 1);
  EXPECT_EQ(ButtonGetState(1), kButtonDefault);
  EXPECT_EQ(ButtonGetState(2), kButtonNormal);
  EXPECT_EQ(ModelLookAt(kOkFirst), Look::kDefault);
  EXPECT_EQ(ModelLookAt(kStopFirst), Look::kNormal);
}

TEST_F(EventLoopTest, TheTopLineNeverReacts) {
  Click(1, kOkCol);
  EXPECT_THROW(Do(), ScriptExhausted);
  // Held onto the top line, the button looks pressed until the mouse is let go there.
  ts.terminal.PushMouse(kButtonRow, kOkCol, true);
  WhenIdle([&] { ts.terminal.PushMouse(1, kOkCol, true); });
  WhenIdle([&] {
    EXPECT_EQ(LookAt(kOkFirst), Look::kPressed);
    ts.terminal.PushMouse(1, kOkCol, false);
  });
  // The release on row 1 gives no event, so the call is still running here and the restored look
  // can be seen on the screen itself.
  WhenIdle([&] { EXPECT_EQ(LookAt(kOkFirst), Look::kDefault); });
  EXPECT_THROW(Do(), ScriptExhausted);
  // A key that ends the call while the button is held there sets it back too.
  ts.terminal.PushMouse(kButtonRow, kOkCol, true);
  WhenIdle([&] { ts.terminal.PushMouse(1, kOkCol, true); });
  WhenIdle([&] { ts.terminal.PushKeys(kEnter); });
  EXPECT_EQ(Do(), kEventEnter);
  EXPECT_EQ(ModelLookAt(kOkFirst), Look::kDefault);
}

TEST_F(EventLoopTest, ClickElsewhereNamesTheWindowUnderTheMouse) {
  Open(2, {.top = 3, .left = 3, .bottom = 5, .right = 15});
  // Window 1 is now in front, so the click at row 4, column 5 lands on a window behind it; the
  // event must name window 2, not the front one.
  window::WindowToFront(1);
  Click(kEmptyRow, kEmptyCol);
  ASSERT_EQ(Do(), kEventWindowClick);
  EXPECT_EQ(WindowEventInfo(kInfoWindowClick), 1);
  Click(4, 5);
  ASSERT_EQ(Do(), kEventWindowClick);
  EXPECT_EQ(WindowEventInfo(kInfoWindowClick), 2);
  Click(22, 70);  // no window there
  EXPECT_THROW(Do(), ScriptExhausted);
}

// The same window and controls, opened as modal.
class ModalEventLoopTest : public EventLoopTest {
 protected:
  ModalEventLoopTest() : EventLoopTest({.modal = 1}) {}
};

TEST_F(ModalEventLoopTest, ReleaseOnEmptySpaceOfAModalWindowReportsNothing) {
  Click(kEmptyRow, kEmptyCol);
  EXPECT_THROW(Do(), ScriptExhausted);
  Click(kButtonRow, kOkCol);
  EXPECT_EQ(Do(), kEventButton);
}

TEST_F(EventLoopTest, QuickClicksArriveInOrder) {
  // Both clicks are queued before the first call, which must take one and leave the other for the
  // next call.
  Click(kButtonRow, kOkCol);
  Click(kButtonRow, kStopCol);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 1);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 2);
}

TEST_F(EventLoopTest, HeldScrollBarArrowRepeatsItsEvent) {
  Button(5, 1, "", 1, 40, kVerticalScrollBar, 12);  // screen rows 7-18, column 59
  // A single press without a release: the three calls below must each report the arrow from the
  // button still being held.
  ts.terminal.PushMouse(18, 59, true);
  for (int call = 0; call < 3; ++call) {
    ASSERT_EQ(Do(), kEventButton) << call;
    EXPECT_EQ(WindowEventInfo(kInfoButton), 5);
    EXPECT_EQ(WindowEventInfo(kInfoScroll), kScrollLastArrow);
  }
  ts.terminal.PushMouse(7, 59, true);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoScroll), kScrollFirstArrow);
  // Still held, the mouse goes to row 10, three rows below the first arrow on row 7, and the
  // scroll detail is 3.
  ts.terminal.PushMouse(10, 59, true);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoScroll), 3);
  // Once released, the bar stops repeating, so the next call gets as far as the Enter key.
  ts.terminal.PushMouse(10, 59, false);
  ts.terminal.PushKeys(kEnter);
  EXPECT_EQ(Do(), kEventEnter);
}

TEST_F(EventLoopTest, AreasReportOnPressOrOnRelease) {
  Button(6, 0, "", 3, 20, kPressArea, 4, 25);    // screen rows 9-10, columns 39-44
  Button(7, 0, "", 6, 20, kReleaseArea, 6, 25);  // screen row 12
  // No release is queued yet, so the event can come from the press alone. The details count from 1
  // within the area: row 10 - 9 + 1 = 2, column 42 - 39 + 1 = 4.
  ts.terminal.PushMouse(10, 42, true);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 6);
  EXPECT_EQ(WindowEventInfo(kInfoAreaRow), 2);
  EXPECT_EQ(WindowEventInfo(kInfoAreaCol), 4);
  ts.terminal.PushMouse(10, 42, false);
  ts.terminal.PushMouse(12, 40, true);
  WhenIdle([&] { ts.terminal.PushMouse(12, 40, false); });
  ASSERT_EQ(Do(), kEventButton);  // only once the mouse is let go
  EXPECT_EQ(WindowEventInfo(kInfoButton), 7);
  // A release area gives no position, unlike the press area above.
  EXPECT_EQ(WindowEventInfo(kInfoAreaRow), 0);
}

TEST_F(EventLoopTest, FieldsAndTheCloseMarkReportTheirEvents) {
  Click(9, 25);
  ASSERT_EQ(Do(), kEventEditField);
  EXPECT_EQ(WindowEventInfo(kInfoEditField), 1);
  ts.terminal.PushKeys("xy");
  // Clicking from the callback lets both letters reach the field first. They overwrite from its
  // start, so "abc" becomes "xyc".
  WhenIdle([&] { Click(kButtonRow, kStopCol); });
  ASSERT_EQ(Do(0, 1), kEventButton);  // the click ends editing
  EXPECT_EQ(WindowEventInfo(kInfoButton), 2);
  EXPECT_EQ(EditFieldGetText(1), "xyc");
  Open(2, {.top = 3, .left = 3, .bottom = 5, .right = 15, .closeBox = 1});
  // The interior of window 2 starts at row 3, column 3, so this is the top left corner of its
  // frame.
  Click(2, 2);
  EXPECT_EQ(Do(), kEventCloseBox);
}

TEST_F(EventLoopTest, FocusPlacesTheCursorAndAFieldTakesPrecedence) {
  WhenIdle([&] {
    EXPECT_TRUE(ts.terminal.cursor.visible);
    EXPECT_EQ(ts.terminal.cursor.row, kButtonRow);
    // The cursor stands one cell after the opening bracket, and is hidden again once the call has
    // returned.
    EXPECT_EQ(ts.terminal.cursor.col, kOkFirst + 1);
    ts.terminal.PushKeys(kTab);
  });
  ASSERT_EQ(Do(1), kEventTab);
  EXPECT_FALSE(screen::Console().cursorVisible);
  ts.terminal.PushKeys("z" + kEnter);
  // Button 1 and field 1 are both given the focus; the letter lands in the field, turning "abc"
  // into "zbc".
  ASSERT_EQ(Do(1, 1), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "zbc");
  WhenIdle([&] {
    EXPECT_FALSE(ts.terminal.cursor.visible);
    ts.terminal.PushKeys(kTab);
  });
  ASSERT_EQ(Do(0), kEventTab);
}

TEST_F(EventLoopTest, SpotsBeyondTheListsRoomAreLeftOut) {
  // After the two buttons the press list has room for 18 areas; the rest
  // and the field, which comes last, are left out.
  for (int id = 11; id <= 30; ++id) Button(id, 0, "", 12, id, kPressArea, 12, id);  // screen row 18
  // Area id lies at screen column 20 + id - 1. Ids 11 to 28 fill the 18 free places, so 28 is the
  // last one that still reacts.
  ts.terminal.PushMouse(18, 19 + 28, true);
  ts.terminal.PushMouse(18, 19 + 28, false);
  ASSERT_EQ(Do(), kEventButton);
  EXPECT_EQ(WindowEventInfo(kInfoButton), 28);
  ts.terminal.PushMouse(18, 19 + 29, true);
  WhenIdle([&] { ts.terminal.PushMouse(18, 19 + 29, false); });
  EXPECT_EQ(Do(), kEventWindowClick);  // area 29 is not on the list
  Click(9, 25);
  EXPECT_EQ(Do(), kEventWindowClick);
}

TEST_F(EventLoopTest, WindowAtFindsTheTopmostFrame) {
  Open(2, {.top = 10, .left = 50, .bottom = 20, .right = 70});
  // The frames overlap here: window 1 covers rows 6-19, columns 19-61, and window 2 rows 9-21,
  // columns 49-71. The answer therefore changes when window 1 is brought to the front, while the
  // corner at 21, 71 belongs to window 2 alone.
  EXPECT_EQ(WindowAt(12, 55), 2);
  EXPECT_EQ(WindowAt(6, 19), 1);  // the frame counts
  EXPECT_EQ(WindowAt(5, 19), 0);
  window::WindowToFront(1);
  EXPECT_EQ(WindowAt(12, 55), 1);
  EXPECT_EQ(WindowAt(21, 71), 2);
}

// Sets up its own screen and window instead of using the fixture. The corners are the fixture's,
// so the queued click does lie on OK; with the mouse absent it must be passed over and Esc must
// end the call.
TEST(EventLoopWithoutMouse, OnlyTheKeyboardActs) {
  screen::TestScreen ts;
  ts.terminal.mouse = false;
  screen::MouseReset();
  window::WindowSystemInit();
  window::WindowOpen(1, 7, 20, 18, 60, 0, 7, 15, 1, 14, {}, "");
  int state = kButtonNormal;
  ButtonOpen(1, state, "OK", 10, 5, 0, 0, kCommandButton);
  ts.terminal.PushMouse(kButtonRow, kOkCol, true);
  ts.terminal.PushMouse(kButtonRow, kOkCol, false);
  ts.terminal.PushKeys(kEsc);
  int offset = 0;
  WindowDo(0, 0, offset);
  EXPECT_EQ(WindowEventInfo(kInfoEvent), kEventEscape);
}

}  // namespace
