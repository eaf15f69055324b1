/*
 * Drives one-line edit fields through WindowDo with scripted keys and compares the stored text,
 * the visible cells, the cursor and the event that ended editing. A field is opened first, which
 * draws the start of its text; entering it sets up a view of the text's end, and keys then move or
 * change things within that view. Insert mode and the cursor offset outlast a single call, so
 * later steps of a test build on earlier ones. The last tests turn to the table that holds the
 * fields of all windows.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/vocabulary.h"
#include "controls/edit_fields.h"
#include "controls/events.h"
#include "screen/keyboard.h"
#include "screen/text_screen.h"
#include "tests/controls/controls_fixture.h"
#include "window/window.h"

namespace {

using namespace controls;
using namespace controls_test::bytes;
using controls_test::Attr;
using controls_test::ControlsTest;
using controls_test::kFrameBg;
using controls_test::kFrameFg;

// The field sits at interior (2, 3) of window 1: screen row 8, from column 22.
constexpr int kR = 8;
constexpr int kC = 22;
constexpr int kWidth = 20;
constexpr int kMax = 79;
constexpr int kFg = 14;
constexpr int kBg = 0;

const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXY";  // 25 characters

class EditFieldsTest : public ControlsTest {
 protected:
  EditFieldsTest() { Open(1); }
  void Field(const std::string& text, int maxLength = kMax) {
    EditFieldOpen(1, text, 2, 3, kFg, kBg, kWidth, maxLength);
  }
  // Types the keys into field 1 and returns the event that ended editing.
  int Edit(const std::string& keys) {
    // The keys are queued before WindowDo runs and must end with one that ends editing, such as
    // Enter or Ins. Otherwise the program waits with no input left, and the fixture throws
    // ScriptExhausted unless a WhenIdle step is queued.
    ts.terminal.PushKeys(keys);
    return Do(0, 1, offset);
  }
  std::string Shown() const { return ts.terminal.ModelText(kR, kC, kWidth); }
  static int CursorCell() { return screen::Console().col - kC; }
  // Ins is a toggle, so this expects overwrite mode beforehand. It also ends editing, which is why
  // the next keys need another Edit.
  void InsertOn() {
    ASSERT_EQ(Edit(kIns), kEventInsert);
    ASSERT_EQ(InsertMode(), common::kTrue);
  }
  // Handed to WindowDo by reference: the cell to start in on the way in, the cell to resume at on
  // the way out.
  int offset = 0;
};

TEST_F(EditFieldsTest, OpenShowsTheTextPaddedToTheWidth) {
  Field("abc");
  EXPECT_EQ(Shown(), "abc" + std::string(17, ' '));
  EXPECT_EQ(ts.terminal.ModelAttr(kR, kC + 19), Attr(kFg, kBg));
  EXPECT_EQ(Edit(kEnter), kEventEnter);
  EXPECT_EQ(CursorCell(), 0);
  EXPECT_EQ(Edit(kEnd + kEnter), kEventEnter);
  EXPECT_EQ(CursorCell(), 3);
  EXPECT_FALSE(screen::Console().cursorVisible);
}

// Opening shows the first 20 of 25 characters. Editing shows the last 19 and a free cell for
// appending, so the view starts at "G", index 25 - 19 = 6, with the cursor in cell 0.
TEST_F(EditFieldsTest, LongTextShowsItsEndWithOneFreeCell) {
  Field(kAlphabet);
  EXPECT_EQ(Shown(), kAlphabet.substr(0, 20));
  ASSERT_EQ(Edit(kEnter), kEventEnter);
  EXPECT_EQ(Shown(), kAlphabet.substr(6) + " ");
  EXPECT_EQ(CursorCell(), 0);
  ASSERT_EQ(Edit(kHome + kEnter), kEventEnter);
  EXPECT_EQ(Shown(), kAlphabet.substr(0, 20));
}

// 19 characters still leave the twentieth cell free. "T" fills it, so the view moves on by one and
// the cursor stays in cell 19.
TEST_F(EditFieldsTest, TypingPastTheLastCellScrollsTheView) {
  Field("");
  ASSERT_EQ(Edit(kAlphabet.substr(0, 19) + kEnter), kEventEnter);
  EXPECT_EQ(CursorCell(), 19);
  EXPECT_EQ(Shown(), kAlphabet.substr(0, 19) + " ");
  ASSERT_EQ(Edit(kEnd + "T" + kEnter), kEventEnter);
  EXPECT_EQ(Shown(), kAlphabet.substr(1, 19) + " ");
  EXPECT_EQ(CursorCell(), 19);
  EXPECT_EQ(EditFieldGetText(1), kAlphabet.substr(0, 20));
}

// In overwrite mode a key typed behind the last of 79 characters is dropped without a sound. In
// insert mode each refused key beeps, hence two bells for "a" and "b".
TEST_F(EditFieldsTest, FullFieldIsSilentInOverwriteAndBeepsInInsert) {
  const std::string full(kMax, 'z');
  Field(full);
  ASSERT_EQ(Edit(kEnd + "a" + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), full);
  EXPECT_EQ(ts.terminal.bells, 0);
  InsertOn();
  ASSERT_EQ(Edit(kHome + "a" + kRight + "b" + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), full);
  EXPECT_EQ(ts.terminal.bells, 2);
}

TEST_F(EditFieldsTest, InsertPushesTheTextRightWhileTheLastPlaceIsBlank) {
  Field("abcd ", 5);
  InsertOn();
  ASSERT_EQ(Edit(kHome + "X" + "Y" + kEnter), kEventEnter);
  // The blank at place 5 is pushed along; then "d" stands there.
  EXPECT_EQ(EditFieldGetText(1), "Xabcd ");
  EXPECT_EQ(ts.terminal.bells, 1);
}

// From cell 1, "X" and "Y" replace "b" and "c"; "Z" and "W" lengthen the text.
TEST_F(EditFieldsTest, OverwriteReplacesAndAppends) {
  Field("abc");
  ASSERT_EQ(Edit(kRight + "XYZW" + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "aXYZW");
  EXPECT_EQ(Shown(), "aXYZW" + std::string(15, ' '));
}

TEST_F(EditFieldsTest, BackspaceAtTheSecondCellOfAScrolledView) {
  const std::string text = kAlphabet.substr(0, 23);  // the view starts at character 5
  Field(text);
  // The cursor is on character 6 in cell 1, and Backspace removes character 5 from cell 0. The
  // view steps back by one so that character 4 fills cell 0 and the cursor keeps its cell.
  ASSERT_EQ(Edit(kRight + kBackspace + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), text.substr(0, 4) + text.substr(5));
  EXPECT_EQ(Shown(), text.substr(3, 1) + text.substr(5) + " ");
  EXPECT_EQ(CursorCell(), 1);
  EXPECT_EQ(ts.terminal.ModelText(kR, kC + 1, 1), text.substr(5, 1));
}

TEST_F(EditFieldsTest, DeleteBackspaceAndCtrlEnd) {
  Field("abcdef");
  ASSERT_EQ(Edit(kRight + kDel + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "acdef");
  ASSERT_EQ(Edit(kEnd + kBackspace + kBackspace + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "acd");
  // Backspace at the start of the text does nothing. Ctrl-End cuts from the cursor on, so after
  // one step right "a" is left.
  ASSERT_EQ(Edit(kHome + kBackspace + kRight + kCtrlEnd + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "a");
  ASSERT_EQ(Edit(kHome + kCtrlEnd + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "");
  EXPECT_EQ(Shown(), std::string(20, ' '));
}

TEST_F(EditFieldsTest, CursorNeverRestsOnASeparator) {
  Field("12:34");
  ASSERT_EQ(Edit(kRight + kEnter), kEventEnter);
  EXPECT_EQ(CursorCell(), 1);
  ASSERT_EQ(Edit(kRight + kRight + kEnter), kEventEnter);
  EXPECT_EQ(CursorCell(), 3);  // over the colon
  ASSERT_EQ(Edit(kEnd + kLeft + kLeft + kEnter), kEventEnter);
  EXPECT_EQ(CursorCell(), 3);
  ASSERT_EQ(Edit(kEnd + kLeft + kLeft + kLeft + kEnter), kEventEnter);
  EXPECT_EQ(CursorCell(), 1);  // back over it
  // One step right from "1" passes the slash, so "9" replaces the "2" and not the separator.
  Field("1/2");
  ASSERT_EQ(Edit(kRight + "9" + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "1/9");
}

TEST_F(EditFieldsTest, InsReturnsTheCellAndReentryContinuesThere) {
  Field(kAlphabet);
  // The view starts at index 6 with the cursor in cell 0, so four Lefts scroll it back to index 2.
  // Right then moves to cell 1, and the offset returned is that cell, not the position in the
  // text.
  ASSERT_EQ(Edit(kLeft + kLeft + kLeft + kLeft + kRight + kIns), kEventInsert);
  EXPECT_EQ(offset, 1);
  EXPECT_EQ(InsertMode(), common::kTrue);
  offset = 19;
  // While it waits, the terminal shows a block cursor at cell 19 of the
  // view set up afresh (the end of the text).
  WhenIdle([&] {
    // Screen rows and columns count from 1, the cell array from 0. This is cell 0 of the field,
    // showing "G" again because re-entry does not keep the scrolled view.
    EXPECT_EQ(ts.terminal.shown[(kR - 1) * screen::kCols + kC - 1].ch, 'G');
    EXPECT_EQ(ts.terminal.cursor.col, kC + 19);
    EXPECT_TRUE(ts.terminal.cursor.visible);
    EXPECT_TRUE(ts.terminal.cursor.block);
    ts.terminal.PushKeys(kEnter);
  });
  ASSERT_EQ(Do(0, 1, offset), kEventEnter);
  EXPECT_EQ(offset, 0);
  ASSERT_EQ(Edit(kIns), kEventInsert);
  WhenIdle([&] {
    EXPECT_FALSE(ts.terminal.cursor.block);
    ts.terminal.PushKeys(kEnter);
  });
  ASSERT_EQ(Do(0, 1, offset), kEventEnter);
  EXPECT_EQ(InsertMode(), common::kFalse);
}

TEST_F(EditFieldsTest, CursorOffsetBeyondTheTextStopsAfterItsEnd) {
  Field("abc");
  // Cell 50 lies far behind "abc", so the cursor is put in cell 3 and "d" is appended with no gap.
  offset = 50;
  ASSERT_EQ(Edit("d" + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "abcd");
  EXPECT_EQ(Shown(), "abcd" + std::string(16, ' '));
  EXPECT_EQ(CursorCell(), 4);
}

// Blanks at the end count as text: End goes behind them, to cell 4, and "c" lands there rather
// than after "b".
TEST_F(EditFieldsTest, TrailingBlanksSurvive) {
  Field("ab  ");
  EXPECT_EQ(EditFieldGetText(1), "ab  ");
  ASSERT_EQ(Edit(kEnd + "c " + kEnter), kEventEnter);
  EXPECT_EQ(EditFieldGetText(1), "ab  c ");
}

TEST_F(EditFieldsTest, SetTextStoresWithoutDrawing) {
  Field("abc");
  EditFieldSetText(1, "*.*  ");
  // Window 1 has no field 7; the call must leave field 1 as it is.
  EditFieldSetText(7, "none");
  EXPECT_EQ(EditFieldGetText(1), "*.*  ");
  EXPECT_EQ(Shown(), "abc" + std::string(17, ' '));
  // Entering the field is what brings the new text to the screen.
  ASSERT_EQ(Edit(kEnter), kEventEnter);
  EXPECT_EQ(Shown(), "*.*" + std::string(17, ' '));
}

TEST_F(EditFieldsTest, ClosingOneFieldKeepsTheOthers) {
  Field("first");
  EditFieldOpen(2, "second", 4, 3, 2, 4, 10, 20);
  Open(2, {.top = 3, .left = 3, .bottom = 4, .right = 15});
  EditFieldOpen(1, "other", 1, 1, 0, 0, 8, 20);
  // Both windows have a field 1, so the right window must be in front before closing. The rows
  // behind the closed one then move up: field 2 becomes row 1, known by its colours 2 on 4, and
  // window 2's field row 2.
  window::WindowToFront(1);
  EditFieldClose(1);
  EXPECT_EQ(ts.terminal.ModelText(kR, kC, kWidth), std::string(20, ' '));
  EXPECT_EQ(ts.terminal.ModelAttr(kR, kC), Attr(kFrameFg, kFrameBg));
  ASSERT_EQ(EditFieldCount(), 2);
  EXPECT_EQ(EditFieldGetText(2), "second");
  EXPECT_EQ(EditFieldRow(1).Fg, 2);
  EXPECT_EQ(EditFieldRow(1).Bg, 4);
  EXPECT_EQ(ts.terminal.ModelText(10, 22, 10), "second    ");
  window::WindowToFront(2);
  EXPECT_EQ(EditFieldGetText(1), "other");
  EXPECT_EQ(EditFieldRow(2).Fg, kFrameFg);  // 0 on 0 takes the frame colours
}

TEST_F(EditFieldsTest, RefusedOnAResizableWindowAndWhenTheTableIsFull) {
  Open(2, {.top = 3, .left = 3, .bottom = 4, .right = 70, .resizable = 1});
  EditFieldOpen(1, "x", 1, 1, 0, 0, 8, 20);
  EXPECT_EQ(EditFieldCount(), 0);
  EXPECT_EQ(ts.terminal.ModelText(3, 3, 60), kEditFieldResizableRefusal);
  window::WindowClose(2);
  for (int id = 1; id <= kEditFieldRows; ++id) EditFieldOpen(id, "t", 1, 1, 0, 0, 2, 5);
  // With the table full the new field is turned away: its id finds row 0 and its text reads as
  // empty.
  EditFieldOpen(99, "new", 3, 1, 0, 0, 5, 5);
  EXPECT_EQ(EditFieldCount(), kEditFieldRows);
  EXPECT_EQ(EditFieldFind(99), 0);
  EXPECT_EQ(EditFieldGetText(99), "");
}

}  // namespace
