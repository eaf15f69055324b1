/*
 * Checks the bookkeeping behind the windows: which slot is current, what an entry stores, the
 * stack order, the hooks, and which calls must change nothing. Windows are numbered from 1 while
 * the table's arrays count from 0, so window 4 is found at index 3. Where windows overlap,
 * ScreenModel supplies the expected screen; elsewhere it is compared with the desktop or an
 * earlier copy.
 */
#include <gtest/gtest.h>

#include "tests/window/screen_model.h"
#include "tests/window/window_fixture.h"
#include "window/window.h"
#include "window/window_output.h"

namespace window::testing {
namespace {

// Stands for the controls layer: notes which window was current when its hooks ran.
int closedWhileCurrent = 0;
// Kept outside the tests because the hooks are plain functions; a test that reads a counter sets
// it to 0 first.
int closeHookRuns = 0;
int initHookRuns = 0;
void CloseHook() {
  ++closeHookRuns;
  closedWhileCurrent = WindowCurrent();
}
void InitHook() { ++initHookRuns; }

using WindowTableTest = WindowTest;

TEST_F(WindowTableTest, CurrentIsMinusOneAfterInitAndZeroAfterLastClose) {
  // Two empty states are told apart: kNotInitialised until the first open, kNoWindow once the last
  // window is closed.
  EXPECT_EQ(WindowCurrent(), kNotInitialised);
  WindowOpenWith(1, Rect(7, 20, 18, 60));
  EXPECT_EQ(WindowCurrent(), 1);
  WindowClose(1);
  EXPECT_EQ(WindowCurrent(), kNoWindow);
  EXPECT_EQ(Windows().StackCount, 0);
  EXPECT_EQ(screen::Cells(), desktop);
}

TEST_F(WindowTableTest, OpenDrawsFrameOneCellOutsideTheInterior) {
  WindowOpenWith(1, Rect(7, 20, 18, 60));
  // Both edges count: 60 - 20 + 1 = 41 columns and 18 - 7 + 1 = 12 rows.
  EXPECT_EQ(WindowWidth(1), 41);
  EXPECT_EQ(WindowHeight(1), 12);
  EXPECT_EQ(Chars(6, 19, 1), "\xDA");
  EXPECT_EQ(Chars(19, 61, 1), "\xD9");
  EXPECT_EQ(Chars(12, 20, 41), std::string(41, ' '));
  EXPECT_EQ(AttrAt(12, 20), 0x1F);  // interior blank in the frame colours
  // The desktop copy is indexed from 0, row by row: row 5, column 19 is 4 * 80 + 18. This cell and
  // the next two touch the frame's corners from outside.
  EXPECT_EQ(screen::CellAt(5, 19), desktop[4 * 80 + 18]);
  EXPECT_EQ(screen::CellAt(6, 18), desktop[5 * 80 + 17]);
  EXPECT_EQ(screen::CellAt(6, 62), desktop[5 * 80 + 61]);  // the shadow starts one row lower
  // A free slot and numbers outside 1 to 10 have size 0.
  EXPECT_EQ(WindowWidth(2), 0);
  EXPECT_EQ(WindowHeight(0), 0);
  EXPECT_EQ(WindowWidth(11), 0);
}

TEST_F(WindowTableTest, OpenOutOfBoundsChangesNothingEvenForAnOpenSlot) {
  WindowOpenWith(1, Rect(7, 20, 18, 60));
  const screen::TextScreen before = screen::Cells();
  // A copy, not the pointer, so that a change to the entry itself would show.
  const WindowEntry entry = *WindowEntryFind(1);
  // Each of the first four breaks one limit by one. The last has its rows reversed, so it is the
  // swapped bottom, 25, that is out of range.
  for (const OpenArgs& bad :
       {Rect(2, 20, 18, 60), Rect(7, 1, 18, 60), Rect(7, 20, 18, 80), Rect(7, 20, 25, 60), Rect(25, 20, 7, 60)}) {
    WindowOpenWith(1, bad);
    // Stops the test here if the slot was emptied, as the next line reads through the pointer.
    ASSERT_NE(WindowEntryFind(1), nullptr);
    EXPECT_EQ(WindowEntryFind(1)->Top, entry.Top);
    EXPECT_EQ(screen::Cells(), before);
  }
  WindowOpenWith(0, Rect(7, 20, 18, 60));
  WindowOpenWith(11, Rect(7, 20, 18, 60));
  EXPECT_EQ(Windows().StackCount, 1);
  EXPECT_EQ(screen::Cells(), before);
}

TEST_F(WindowTableTest, OpenSwapsReversedCornersAndAcceptsTheExtremes) {
  WindowOpenWith(1, Rect(10, 60, 5, 20));
  const WindowEntry* e = WindowEntryFind(1);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ((std::array{e->Top, e->Left, e->Bottom, e->Right}), (std::array{5, 20, 10, 60}));
  // The largest interior: its frame takes rows 2 to 25 and columns 1 to 80.
  WindowOpenWith(2, Rect(3, 2, 24, 79));
  EXPECT_EQ(WindowWidth(2), 78);
  EXPECT_EQ(Chars(2, 1, 1), "\xDA");
  EXPECT_EQ(Chars(25, 80, 1), "\xD9");
}

TEST_F(WindowTableTest, OpenFillsEntryAndComposesStyle) {
  struct Case {
    int movable, closeBox, resizable, modal, border, style;
  };
  // Movable adds 1, close box 2, resizable 4, a single border 8 and a double one 16; modal makes
  // the result negative. A modal movable window with a double border is -(1 + 16) = -17. A sum of
  // 0 is stored as 99, and flags such as 5 or 7 count as set.
  for (const Case c : {Case{0, 0, 0, 0, 0, 99},
                       {0, 0, 0, -1, 0, -99},
                       {1, 1, 1, 0, 1, 15},
                       {5, 0, 0, 1, 2, -17},
                       {0, 1, 0, 0, 3, 2},
                       {0, 0, 7, 0, 2, 20}}) {
    OpenArgs a = Rect(5, 10, 9, 30);
    a.movable = c.movable, a.closeBox = c.closeBox, a.resizable = c.resizable, a.modal = c.modal, a.border = c.border;
    a.title = "A title longer than fifteen";
    // Slot 3 is still open from the case before, so each later case also replaces an entry.
    WindowOpenWith(3, a);
    const WindowEntry* e = WindowEntryFind(3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Style, c.style);
    EXPECT_EQ(e->Id, 3);
    // Titles are stored at exactly 15 characters: this one is cut after "longer ", and "Short"
    // below gains 10 spaces.
    EXPECT_EQ(e->Title, "A title longer ");
    EXPECT_EQ((std::array{e->CursorRow, e->CursorCol}), (std::array{1, 1}));
    EXPECT_EQ((std::array{e->TextFg, e->TextBg, e->FrameFg, e->FrameBg, e->HighlightFg}),
              (std::array{a.textFg, a.textBg, a.frameFg, a.frameBg, a.highlightFg}));
  }
  WindowOpenWith(3, OpenArgs{.title = "Short"});
  EXPECT_EQ(WindowEntryFind(3)->Title, "Short          ");
}

TEST_F(WindowTableTest, ReopeningAnOpenSlotClosesItFirstAndPutsItOnTop) {
  WindowCloseHookRegister(CloseHook);
  // Registered twice on purpose: the counts below show that it still runs once for each window
  // closed.
  WindowCloseHookRegister(CloseHook);
  closeHookRuns = 0;
  ScreenModel model(desktop);
  for (const auto& [slot, args] :
       {std::pair{1, Rect(5, 10, 15, 50)}, {2, Rect(8, 30, 20, 70)}, {1, Rect(3, 2, 6, 12)}}) {
    WindowOpenWith(slot, args);
    model.Open(slot, args);
  }
  EXPECT_EQ(closeHookRuns, 1);
  // The hook saw window 1 as current while it was being closed, although window 2 had been on top
  // of it.
  EXPECT_EQ(closedWhileCurrent, 1);
  EXPECT_EQ(Windows().StackCount, 2);
  EXPECT_EQ((std::array{Windows().WindowStack[0], Windows().WindowStack[1]}), (std::array{2, 1}));
  EXPECT_EQ(screen::Cells(), model.Paint());
  WindowClose(kAllWindows);
  // One run from the reopening and one for each of the two windows closed now.
  EXPECT_EQ(closeHookRuns, 3);
  EXPECT_EQ(screen::Cells(), desktop);
}

TEST_F(WindowTableTest, FindFreeTakesTheLowestFreeSlot) {
  EXPECT_EQ(WindowFindFree(), 1);
  WindowOpenWith(1, {});
  WindowOpenWith(2, {});
  EXPECT_EQ(WindowFindFree(), 3);
  // Slots 3 to 10, each one row and column further on; the last, 13,12 to 20,40, is still within
  // bounds.
  for (int slot = 3; slot <= kWindowCount; ++slot) WindowOpenWith(slot, Rect(3 + slot, 2 + slot, 10 + slot, 30 + slot));
  // 0 means that no slot is free.
  EXPECT_EQ(WindowFindFree(), 0);
  WindowClose(5);
  EXPECT_EQ(WindowFindFree(), 5);
}

TEST_F(WindowTableTest, ToFrontOfTheLowerOfTwoAndThenClosingIt) {
  // The two overlap in rows 8 to 15 and columns 30 to 50, so raising window 1 changes cells that
  // both cover.
  const OpenArgs a = Rect(5, 10, 15, 50), b = Rect(8, 30, 20, 70);
  ScreenModel model(desktop);
  WindowOpenWith(1, a);
  WindowOpenWith(2, b);
  model.Open(1, a);
  model.Open(2, b);
  model.Open(0, {});  // out of bounds for the model too: nothing
  WindowToFront(1);
  model.ToFront(1);
  EXPECT_EQ(WindowCurrent(), 1);
  EXPECT_EQ(screen::Cells(), model.Paint());
  // No saved image may remain for either window once the raise is done.
  EXPECT_TRUE(Windows().Image[0].empty());
  EXPECT_TRUE(Windows().Image[1].empty());
  WindowClose(1);
  model.Close(1);
  EXPECT_EQ(WindowCurrent(), 2);
  EXPECT_EQ(screen::Cells(), model.Paint());
}

TEST_F(WindowTableTest, ToFrontOfCurrentOrFreeSlotDoesNothing) {
  WindowOpenWith(1, Rect(5, 10, 15, 50));
  WindowOpenWith(2, Rect(8, 30, 20, 70));
  const screen::TextScreen before = screen::Cells();
  // The current window, a free slot and three numbers that name no window.
  for (int slot : {2, 3, 0, -1, 11}) WindowToFront(slot);
  // 0 is missing here because closing it closes every window.
  for (int slot : {3, -1, 11}) WindowClose(slot);
  EXPECT_EQ(WindowCurrent(), 2);
  EXPECT_EQ(screen::Cells(), before);
}

TEST_F(WindowTableTest, CloseAllRestoresTheScreenBeforeTheFirst) {
  // Opened as 4, 2, 7, so that stack order and slot order differ.
  WindowOpenWith(4, Rect(5, 10, 15, 50));
  WindowOpenWith(2, Rect(8, 30, 20, 70));
  WindowOpenWith(7, Rect(3, 2, 24, 79));
  WindowClose(kAllWindows);
  EXPECT_EQ(screen::Cells(), desktop);
  EXPECT_EQ(WindowCurrent(), kNoWindow);
  EXPECT_EQ(WindowFindFree(), 1);
  EXPECT_TRUE(Windows().Background[3].empty());
}

TEST_F(WindowTableTest, OpeningOverTheCurrentMovesItsShadowAndClosingBringsItBack) {
  WindowOpenWith(1, Rect(5, 10, 10, 30));
  const screen::TextScreen withShadow = screen::Cells();
  // The frame ends at row 11, column 31, so this cell is in the right strip and row 12, column 11
  // begins the bottom one.
  EXPECT_EQ(AttrAt(6, 32), 8);
  EXPECT_EQ(AttrAt(12, 11), 8);
  WindowOpenWith(2, Rect(15, 50, 20, 70));  // far from window 1
  // Only the top window has a shadow, so these cells return to the desktop although window 2 comes
  // nowhere near them.
  EXPECT_EQ(screen::CellAt(6, 32), desktop[5 * 80 + 31]);
  EXPECT_EQ(screen::CellAt(12, 11), desktop[11 * 80 + 10]);
  WindowClose(2);
  EXPECT_EQ(screen::Cells(), withShadow);
}

TEST_F(WindowTableTest, InitEmptiesTheTableAndRunsTheHooks) {
  WindowInitHookRegister(InitHook);
  // A second registration of the same hook must not make it run twice.
  WindowInitHookRegister(InitHook);
  initHookRuns = 0;
  WindowOpenWith(1, {});
  // Called with window 1 still open: the table has to be emptied without a close first.
  WindowSystemInit();
  EXPECT_EQ(initHookRuns, 1);
  EXPECT_EQ(WindowCurrent(), kNotInitialised);
  EXPECT_EQ(Windows().StackCount, 0);
  EXPECT_EQ(WindowEntryFind(1), nullptr);
  EXPECT_EQ(Windows().Entries[0].Id, kFreeSlot);
  EXPECT_EQ(Windows().WindowStack[0], kFreeSlot);
  EXPECT_TRUE(Windows().Background[0].empty());
}

TEST_F(WindowTableTest, SaveAndRestoreOfAFreeSlotDoNothing) {
  const screen::TextScreen before = screen::Cells();
  // Slot 1 is free, and 0 and 11 name no window; all four calls must leave the screen as it is and
  // store no background.
  for (int slot : {1, 0, 11}) {
    WindowBackgroundSave(slot);
    WindowImageSave(slot);
    WindowBackgroundRestore(slot);
    WindowImageRestore(slot);
  }
  EXPECT_EQ(screen::Cells(), before);
  EXPECT_TRUE(Windows().Background[0].empty());
}

}  // namespace
}  // namespace window::testing
