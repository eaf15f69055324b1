/*
 * Checks command buttons, check boxes, option buttons, scroll bars and press areas by opening them
 * in real windows and reading back the cells and attributes of the terminal model. Controls go to
 * the window in front, so several tests switch windows before opening, finding or closing one.
 * What ties the tests together is a shared control table with rows numbered from 1, looked up by
 * id within a window. Closing a control, closing its window or restarting the window system gives
 * its rows back.
 */
#include <gtest/gtest.h>

#include <string>

#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "screen/text_screen.h"
#include "tests/controls/controls_fixture.h"
#include "window/window.h"

namespace {

using namespace controls;
using controls_test::Attr;
using controls_test::ControlsTest;
using controls_test::kFrameBg;
using controls_test::kFrameFg;
using controls_test::kHighlightFg;
using controls_test::kTextBg;
using controls_test::kTextFg;

// Window 1 of the fixture: interior (row, col) is screen (6 + row, 19 + col).
constexpr int kRow0 = 6;
constexpr int kCol0 = 19;

class ButtonsTest : public ControlsTest {
 protected:
  // Window 1 has to be open before a control is, and the offsets above hold for its default shape
  // only.
  ButtonsTest() { Open(1); }
  std::string Cells(int row, int col, int length) const {
    return ts.terminal.ModelText(kRow0 + row, kCol0 + col, length);
  }
  int CellAttr(int row, int col) const { return ts.terminal.ModelAttr(kRow0 + row, kCol0 + col); }
};

struct Look {
  int kind;
  int state;
  std::string label;
  std::string shown;
};

// Reads one cell past the look, so leftovers show: "( ) Mono" has 8 cells and follows the 11 of
// "[X] Backups", whose "u" would stand in the ninth. The last entry shows that a label of 35
// characters is cut to 30.
TEST_F(ButtonsTest, EachKindAndStateHasItsLook) {
  const Look looks[] = {
      {kCommandButton, kButtonNormal, "OK", "< OK >"},
      {kCommandButton, kButtonDefault, "OK", "< OK >"},
      {kCommandButton, kButtonPressed, "Stop", "< Stop >"},
      {kCheckBox, kChoiceOff, "Backups", "[ ] Backups"},
      {kCheckBox, kChoiceOn, "Backups", "[X] Backups"},
      {kOptionButton, kChoiceOff, "Mono", "( ) Mono"},
      {kOptionButton, kChoiceOn, "Mono", "(\x04) Mono"},
      {kCommandButton, kButtonNormal, std::string(35, 'x'), "< " + std::string(30, 'x') + " >"},
  };
  for (const Look& look : looks) {
    Button(1, look.state, look.label, 2, 3, look.kind);
    EXPECT_EQ(Cells(2, 3, static_cast<int>(look.shown.size()) + 1), look.shown + " ") << look.shown;
    EXPECT_EQ(ButtonGetState(1), look.state);
    ButtonClose(1);
  }
}

// "< OK >" fills columns 3 to 8. As default button only the brackets at 3 and 8 are highlighted;
// pressed, all six cells swap text and background colour.
TEST_F(ButtonsTest, CommandButtonColoursFollowItsState) {
  Button(1, kButtonDefault, "OK", 2, 3);
  const int text = Attr(kTextFg, kTextBg);
  const int highlight = Attr(kHighlightFg, kTextBg);
  EXPECT_EQ(CellAttr(2, 3), highlight);
  for (int col = 4; col <= 7; ++col) EXPECT_EQ(CellAttr(2, col), text) << col;
  EXPECT_EQ(CellAttr(2, 8), highlight);
  ButtonSetState(1, kButtonPressed);
  for (int col = 3; col <= 8; ++col) EXPECT_EQ(CellAttr(2, col), Attr(kTextBg, kTextFg)) << col;
  ButtonSetState(1, 4);  // unknown: kept, redrawn
  EXPECT_EQ(ButtonGetState(1), kButtonPressed);
  ButtonSetState(1, kButtonNormal);
  for (int col = 3; col <= 8; ++col) EXPECT_EQ(CellAttr(2, col), text) << col;
}

// The old place must be blanked as well as the new one drawn. The cells given up take the window's
// frame colours, not its text colours.
TEST_F(ButtonsTest, OpeningAnIdAgainReplacesTheControl) {
  Button(1, kButtonNormal, "OK", 2, 3);
  Button(1, kButtonNormal, "OK", 4, 10);
  EXPECT_EQ(ButtonCount(), 1);
  EXPECT_EQ(Cells(2, 3, 6), "      ");
  EXPECT_EQ(CellAttr(2, 3), Attr(kFrameFg, kFrameBg));
  EXPECT_EQ(Cells(4, 10, 6), "< OK >");
}

// Opening window 2 brings it to the front, so its id 1 is the one switched on. Back in window 1
// the box is still off, and an id the window does not have reads as state 0.
TEST_F(ButtonsTest, SameIdInTwoWindowsStaysApart) {
  Button(1, kChoiceOff, "A", 2, 3, kCheckBox);
  Open(2, {.top = 4, .left = 3, .bottom = 6, .right = 15});
  Button(1, kChoiceOff, "B", 1, 1, kCheckBox);
  ButtonSetState(1, kChoiceOn);
  EXPECT_EQ(ts.terminal.ModelText(4, 3, 5), "[X] B");
  window::WindowToFront(1);
  EXPECT_EQ(ButtonGetState(1), kChoiceOff);
  EXPECT_EQ(ButtonGetState(7), 0);
}

// Rows 2 to 13 give two arrows and ten track cells, so states run from 1 to 10: 0 is raised to 1
// and 25 lowered to 10. The state is passed by reference and the caller gets the clamped value
// back. State s puts the thumb on row 2 + s, so 10 stands on row 12 and 3 on row 5.
TEST_F(ButtonsTest, VerticalScrollBarClampsAndMovesItsThumb) {
  int state = 0;
  ButtonOpen(1, state, "", 2, 40, 13, 0, kVerticalScrollBar);
  EXPECT_EQ(state, 1);
  state = 25;
  ButtonOpen(1, state, "", 2, 40, 13, 0, kVerticalScrollBar);
  EXPECT_EQ(state, 10);
  EXPECT_EQ(ButtonGetState(1), 10);
  std::string column;
  for (int row = 2; row <= 13; ++row) column += Cells(row, 40, 1);
  EXPECT_EQ(column, "\x18" + std::string(9, '\xB0') + "\xDB\x19");
  EXPECT_EQ(CellAttr(5, 40), 0x70);
  ButtonSetState(1, 3);
  EXPECT_EQ(Cells(5, 40, 1), "\xDB");
  EXPECT_EQ(Cells(12, 40, 1), "\xB0");
  ButtonClose(1);
  for (int row = 2; row <= 13; ++row) EXPECT_EQ(Cells(row, 40, 1), " ") << row;
}

// Columns 5 to 12 leave six track cells between the arrows. State 2 puts the thumb at column 7,
// state 6 at column 11, next to the right arrow.
TEST_F(ButtonsTest, HorizontalScrollBarShowsTheThumbOnItsTrack) {
  int state = 2;
  ButtonOpen(1, state, "", 11, 5, 0, 12, kHorizontalScrollBar);
  EXPECT_EQ(Cells(11, 5, 8), "\x1B\xB0\xDB\xB0\xB0\xB0\xB0\x1A");
  ButtonSetState(1, 6);
  EXPECT_EQ(Cells(11, 5, 8), "\x1B\xB0\xB0\xB0\xB0\xB0\xDB\x1A");
}

TEST_F(ButtonsTest, AreasDrawNothingAndKeepNoState) {
  const std::string before = Cells(3, 3, 10);
  int state = 0;
  ButtonOpen(1, state, "hidden", 3, 3, 4, 12, kPressArea);
  EXPECT_EQ(Cells(3, 3, 10), before);
  ButtonSetState(1, 5);
  EXPECT_EQ(ButtonGetState(1), 0);
}

// The controls are opened alternately, so the table holds 11, 21, 12, 22, 13. Id 0 closes all
// controls of the window in front, here rows 2 and 4, and the remaining rows must close up without
// changing order.
TEST_F(ButtonsTest, ClosingAllOfAWindowKeepsTheOtherRowsInOrder) {
  Open(2, {.top = 4, .left = 3, .bottom = 6, .right = 15});
  window::WindowToFront(1);
  Button(11, 1, "a", 1, 1);
  window::WindowToFront(2);
  Button(21, 1, "b", 1, 1);
  window::WindowToFront(1);
  Button(12, 1, "c", 2, 1);
  window::WindowToFront(2);
  Button(22, 1, "d", 2, 1);
  window::WindowToFront(1);
  Button(13, 1, "e", 3, 1);
  window::WindowToFront(2);
  ButtonClose(0);
  ASSERT_EQ(ButtonCount(), 3);
  EXPECT_EQ(ButtonRow(1).Id, 11);
  EXPECT_EQ(ButtonRow(2).Id, 12);
  EXPECT_EQ(ButtonRow(3).Id, 13);
  window::WindowToFront(1);
  EXPECT_EQ(ButtonFind(12), 2);
}

TEST_F(ButtonsTest, ResizableWindowRefusesAllButScrollBars) {
  Open(2, {.top = 4, .left = 3, .bottom = 8, .right = 60, .resizable = 1});
  for (int kind = kCommandButton; kind <= kReleaseArea; ++kind) Button(kind, 1, "X", 2, 2, kind, 2, 5);
  EXPECT_EQ(ButtonCount(), 0);
  EXPECT_EQ(ts.terminal.ModelText(4, 3, 50), kResizableRefusal);
  // The bar takes the last interior column, 58, and all five interior rows of this window.
  Button(9, 1, "", 1, 58, kVerticalScrollBar, 5);
  EXPECT_EQ(ButtonCount(), 1);
}

// Press areas fill the table without drawing, so the cells at (2, 3) stay blank unless the refused
// button is drawn there.
TEST_F(ButtonsTest, FullTableRefusesANewControlWithoutHarm) {
  for (int id = 1; id <= kButtonRows; ++id) Button(id, 0, "", 1, 1, kPressArea, 1, 1);
  Button(99, kButtonNormal, "OK", 2, 3);
  EXPECT_EQ(ButtonCount(), kButtonRows);
  EXPECT_EQ(ButtonFind(99), 0);
  EXPECT_EQ(Cells(2, 3, 6), "      ");
  Button(kButtonRows, kButtonNormal, "OK", 2, 3);  // the same id still reopens
  EXPECT_EQ(Cells(2, 3, 6), "< OK >");
}

TEST_F(ButtonsTest, WindowSystemInitAndWindowCloseDropControls) {
  Button(1, kButtonNormal, "OK", 2, 3);
  EditFieldOpen(1, "abc", 4, 3, 0, 0, 10, 20);
  Open(2, {.top = 4, .left = 3, .bottom = 6, .right = 15});
  Button(1, kButtonNormal, "B", 1, 1);
  // Takes only window 2's control along; the button of window 1 stays in the table until its own
  // window closes.
  window::WindowClose(2);
  EXPECT_EQ(ButtonCount(), 1);
  window::WindowClose(1);
  EXPECT_EQ(ButtonCount(), 0);
  EXPECT_EQ(EditFieldCount(), 0);
  Open(1);
  Button(1, kButtonNormal, "OK", 2, 3);
  EditFieldOpen(1, "abc", 4, 3, 0, 0, 10, 20);
  window::WindowSystemInit();
  EXPECT_EQ(ButtonCount(), 0);
  EXPECT_EQ(EditFieldCount(), 0);
}

using ButtonsDeathTest = ButtonsTest;

TEST_F(ButtonsDeathTest, InvalidKindAndStateEndTheProgram) {
  // In this style the child process runs the test again from its start, so the fixture is built
  // afresh before the statement that must exit.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Opening with state 4 ends the program, whereas ButtonSetState ignores the same value on an
  // open button.
  EXPECT_EXIT(Button(1, 4, "OK", 2, 3, kCommandButton), ::testing::ExitedWithCode(1), "Error in Button Parameter");
  EXPECT_EXIT(Button(1, 3, "X", 2, 3, kCheckBox), ::testing::ExitedWithCode(1), "Error in Button Parameter");
  EXPECT_EXIT(Button(1, 1, "X", 2, 3, 8), ::testing::ExitedWithCode(1), "Error in Button Parameter");
}

}  // namespace
