/*
 * Plays whole sessions of the parameters dialog from scripted keys and clicks. Each string in a
 * script is sent at one wait, and the screen is kept before it is sent, so screen 0 is the
 * untouched dialog and screen n shows what the first n strings led to. The tests then compare
 * those screens, the returned choice and the record, which takes the typed fields when the dialog
 * ends in a run and keeps its old contents on Esc.
 */
#include <gtest/gtest.h>

#include "app/internal/palette.h"
#include "app/internal/parameters_dialog.h"
#include "tests/app/scripted_screen.h"

namespace app {
namespace {

class Dialog : public ScriptedScreen {
 protected:
  int Run(std::vector<std::string> steps) {
    Script(std::move(steps));
    return ParametersDialog(record);
  }
  // Lives as long as the test, so a second Run starts from what the first one left unless the test
  // resets it.
  RunParameters record;
};

TEST_F(Dialog, LayoutOfWindowFieldsButtonsAndHints) {
  record.SearchText = "old";
  EXPECT_EQ(Run({"\x1b"}), kDialogStop);
  auto text = [&](int row, int col, int n) { return Seen(0, row, col, n); };
  auto attr = [&](int row, int col) { return SeenAttr(0, row, col); };
  EXPECT_EQ(text(6, 19, 1), "\xDA");
  EXPECT_EQ(text(19, 61, 1), "\xD9");
  EXPECT_EQ(text(6, 34, 12), " Parameters ");
  EXPECT_EQ(attr(7, 20), 0x20);  // a cleared interior: black on green
  EXPECT_EQ(text(8, 20, 17), "Search for   :old");
  EXPECT_EQ(attr(8, 34), 0x70);
  // The label takes columns 20 to 33, so the field covers 34 to 53.
  EXPECT_EQ(attr(8, 53), 0x70);  // 20 cells of field
  EXPECT_EQ(text(10, 20, 14), "Replace in   :");
  EXPECT_EQ(text(12, 20, 14), "Files        :");
  EXPECT_EQ(text(14, 20, 20), "Do not quote strings");
  EXPECT_EQ(text(15, 20, 27), "File Wild-cards are allowed");
  EXPECT_EQ(text(16, 20, 27), "Search is CASE-insensitive.");
  EXPECT_EQ(text(17, 19, 3), "\xC3\xC4\xC4");
  EXPECT_EQ(text(18, 32, 6), "< OK >");
  EXPECT_EQ(text(18, 42, 8), "< Stop >");
  EXPECT_EQ(attr(18, 42), 0x2F);  // both buttons keep the default look
  EXPECT_EQ(record.SearchText, "old");
}

TEST_F(Dialog, TheRoadThroughTheFields) {
  // Enter moves from field to field and then to OK, where the fourth Enter starts the run.
  EXPECT_EQ(Run({"abc\r", "xyz\r", "*.TXT\r", "\r"}), kDialogRun);
  EXPECT_EQ(record.SearchText, "abc");
  EXPECT_EQ(record.ReplaceText, "xyz");
  EXPECT_EQ(record.FileMask, "*.TXT");
  EXPECT_EQ(screen::Cells(), desktop);
  EXPECT_EQ(window::WindowCurrent(), 0);
}

TEST_F(Dialog, EmptyMaskBecomesStarDotStarAndFocusGoesToOk) {
  EXPECT_EQ(Run({"abc\rxyz\r\r", "\r"}), kDialogRun);
  EXPECT_TRUE(Showed(1, "Files        :*.*"));
  EXPECT_EQ(SeenAttr(1, 12, 34), 0x70);
  EXPECT_EQ(record.FileMask, "*.*");
}

TEST_F(Dialog, EmptySearchIsRefusedOnEnterAndOnAClickOnOk) {
  // Steps 1 and 3 cause the refusal, by Enter and by a click at column 33 in the OK button; steps
  // 2 and 4 close its box. That is why screens 1 and 3 show the message and screen 2 does not.
  EXPECT_EQ(Run({"\r", "\r", "\x1b[<0;33;18M\x1b[<0;33;18m", "\r", "q\r\x1b"}), kDialogStop);
  EXPECT_TRUE(Showed(1, "You should enter a search-string"));
  EXPECT_FALSE(Showed(2, "You should enter a search-string"));
  EXPECT_TRUE(Showed(3, "You should enter a search-string"));
  EXPECT_EQ(record.SearchText, "");  // the click read the fields, the Esc kept them out
}

TEST_F(Dialog, TypingAfterARefusedClickOnOk) {
  // The record is still empty, so the click is refused; the second string closes the box, and abc
  // then lands in the search field.
  EXPECT_EQ(Run({"\x1b[<0;34;18M\x1b[<0;34;18m", "\r", "abc\rz\r*.T\r\r"}), kDialogRun);
  EXPECT_EQ(record.SearchText, "abc");
  EXPECT_EQ(Run({"\x1b[<0;34;18M\x1b[<0;34;18m", "\rabc\rz\r*.T\r\r"}), kDialogRun);
  EXPECT_EQ(record.SearchText, "abc");
  EXPECT_EQ(Run({"\x1b[<0;34;18M\x1b[<0;34;18m\rabc\rz\r*.T\r\r"}), kDialogRun);
  EXPECT_EQ(record.SearchText, "abc");
}

TEST_F(Dialog, EmptyReplacementAsksForConfirmation) {
  struct Case {
    std::string answer;
    std::string replace;  // what the next typed letter lands in
  };
  // "Ok" moves on to the mask; "NO!" and Esc keep the focus on the replacement.
  for (const Case& c : {Case{"\r", ""}, {"\t\r", "q"}, {"\x1b", "q"}}) {
    record = {};
    try {
      // Three Enters suit both roads. With q in the replacement they leave that field, leave the
      // empty mask and press OK; with q in the mask two are enough and the third is not needed.
      EXPECT_EQ(Run({"abc\r\r", c.answer, "q\r\r\r"}), kDialogRun);
    } catch (const screen::ScriptExhausted&) {
      // Keys that lead elsewhere leave the dialog waiting with an empty script, which throws;
      // catching it here names the answer and lets the remaining cases run.
      ADD_FAILURE() << "ran out of keys: " << testing::PrintToString(c.answer);
    }
    EXPECT_TRUE(Showed(1, "You wish to delete search string?"));
    EXPECT_EQ(record.ReplaceText, c.replace) << testing::PrintToString(c.answer);
  }
}

TEST_F(Dialog, InvalidDriveKeepsTheMaskAndTheFocusOnIt) {
  // Home and Ctrl-End empty the field before the new mask is typed; without them the rest of the
  // old mask would stay behind the typed letters.
  EXPECT_EQ(Run({"abc\rx\rQ:*.TXT\r\r", "\r", "\x1b[H\x1b[1;5F*.TXT\r\r"}),
            kDialogRun);
  EXPECT_TRUE(Showed(1, "Invalid Drive specification.."));
  EXPECT_EQ(record.FileMask, "*.TXT");
}

TEST_F(Dialog, ButtonFocusKeys) {
  struct Case {
    std::string keys;
    int result;
    std::string search;
  };
  // Typing replaces the letter under the cursor: Home and Z turn abc into Zbc, and a field entered
  // again by Up has its cursor at the start, so d gives dbc.
  const Case cases[] = {
      {"abc\rx\r*.T\r\t\r", kDialogStop, "abc"},         // Tab on OK moves to Stop
      {"abc\rx\r*.T\r\t\t\r", kDialogRun, "abc"},        // and back
      {"abc\rx\r*.T\r\x1b[C\r", kDialogStop, "abc"},     // Right too
      {"abc\rx\r*.T\r\x1b[A\r\r", kDialogRun, "abc"},    // Up from OK: the mask field, then on to OK
      {"abc\rx\r*.T\r\x1b[HZ\r\r\r\r", kDialogRun, "Zbc"},  // Home from a button: the search field
      {"abc\t\t\x1b[B\x1b[Bx\r*.T\r\r", kDialogRun, "abc"},  // Tab in a field does nothing
      {"abc\r\x1b[A\x1b[Ad\rx\r*.T\r\r", kDialogRun, "dbc"},  // Up stops at the search field
  };
  for (const Case& c : cases) {
    record = {};
    try {
      EXPECT_EQ(Run({c.keys}), c.result) << testing::PrintToString(c.keys);
    } catch (const screen::ScriptExhausted&) {
      ADD_FAILURE() << "ran out of keys: " << testing::PrintToString(c.keys);
    }
    // A stopped dialog does not hand over its fields, so the search text in those rows is not
    // compared.
    if (c.result == kDialogRun) {
      EXPECT_EQ(record.SearchText, c.search) << testing::PrintToString(c.keys);
    }
  }
}

TEST_F(Dialog, HelpOpensOverTheDialogAndLeavesTheFocus) {
  // F1 opens the help, whose three pages take one string each; screens 1 to 3 are the pages and
  // screen 4 is the dialog again.
  EXPECT_EQ(Run({"ab\x1bOP", "1", "2", "3", "c\r\x1b"}), kDialogStop);
  EXPECT_TRUE(Showed(1, " This program is a considerate time-saver"));
  EXPECT_TRUE(Showed(4, "Search for   :ab "));
}

TEST_F(Dialog, SeventyNineCharactersFitInAField) {
  const std::string long79(79, 'k');
  // The two letters past the 79th are dropped, and the Enter after them still moves on.
  EXPECT_EQ(Run({long79 + "zz\rx\r*.T\r\r"}), kDialogRun);
  EXPECT_EQ(record.SearchText, long79);
}

}  // namespace
}  // namespace app
