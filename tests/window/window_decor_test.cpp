/*
 * Checks what is drawn on and around a frame: separator, title and shadow. The cases open window 1
 * over the patterned desktop of WindowTest and compare the terminal's text and attributes with
 * literal values; the shadow cases also compare the whole screen with ScreenModel. Column figures
 * in the tables are screen columns, not interior ones.
 */
#include <gtest/gtest.h>

#include "tests/window/screen_model.h"
#include "tests/window/window_fixture.h"
#include "window/window.h"
#include "window/window_output.h"

namespace window::testing {
namespace {

using WindowDecorTest = WindowTest;

TEST_F(WindowDecorTest, SeparatorJoinsTheFrameOrRunsPlainWithoutOne) {
  struct Case {
    int border;
    std::string line;
  };
  // Columns 20 to 60 are 41 wide; with the two joints on frame columns 19 and 61 the line is 43
  // long.
  for (const Case& c : {Case{kBorderSingle, "\xC3" + std::string(41, '\xC4') + "\xB4"},
                        {kBorderDouble, "\xCC" + std::string(41, '\xCD') + "\xB9"},
                        {0, std::string(43, '\xC4')}}) {
    OpenArgs a = Rect(7, 20, 18, 60);
    a.border = c.border, a.frameFg = 12, a.frameBg = 3;
    WindowOpenWith(1, a);
    WindowSeparator(11);
    // Separator rows count from the interior's first row: 7 + 11 - 1 = 17.
    EXPECT_EQ(Chars(17, 19, 43), c.line) << c.border;
    EXPECT_EQ(AttrAt(17, 19), 0x3C);
    EXPECT_EQ(AttrAt(17, 61), 0x3C);
    const screen::TextScreen before = screen::Cells();
    // The interior has 12 rows, so 0 and 13 are the nearest rows outside it and must draw nothing.
    WindowSeparator(0);
    WindowSeparator(13);
    EXPECT_EQ(screen::Cells(), before);
  }
}

TEST_F(WindowDecorTest, TitleIsCentredOrCutBetweenTheCorners) {
  struct Case {
    int left, right;
    std::string title;
    int column;
    std::string shown;
  };
  // In 14 columns, 12 letters and two spaces just fit, while 15 letters are cut to a space and 13.
  // In 11 columns a title of 10 loses its trailing space. A title of 10 in 14 columns has room to
  // be centred: 19 + (14 - 10) / 2 = 21.
  for (const Case& c : {Case{20, 60, "Parameters", 34, " Parameters "},
                        {20, 60, "Parameters     ", 34, " Parameters "},
                        {20, 33, "Twelve chars", 20, " Twelve chars "},
                        {20, 33, "Fifteen chars!!", 20, " Fifteen chars"},
                        {20, 30, "Ten chars!", 20, " Ten chars!"},
                        {20, 31, "Ten chars!", 20, " Ten chars! "},
                        {20, 33, "Ten chars!", 21, " Ten chars! "}}) {
    OpenArgs a = Rect(7, c.left, 18, c.right);
    a.title = c.title, a.highlightFg = 14, a.frameBg = 4;
    WindowOpenWith(1, a);
    const int width = c.right - c.left + 1;
    std::string expected = std::string("\xDA").append(width, '\xC4') + "\xBF";
    // The expected text begins with the corner at column left - 1, hence the + 1 in the index.
    expected.replace(c.column - c.left + 1, c.shown.size(), c.shown);
    EXPECT_EQ(Chars(6, c.left - 1, width + 2), expected) << c.title << " in " << width;
    // One past the leading space is the first letter: highlight 14 on frame background 4.
    EXPECT_EQ(AttrAt(6, c.column + 1), 0x4E) << c.title;
  }
}

TEST_F(WindowDecorTest, BlankTitleDrawsNothing) {
  OpenArgs a = Rect(7, 20, 18, 60);
  // Trailing blanks are dropped, which leaves no title, so not even the padding spaces may break
  // the top edge.
  a.title = "     ";
  WindowOpenWith(1, a);
  EXPECT_EQ(Chars(6, 19, 43), "\xDA" + std::string(41, '\xC4') + "\xBF");
}

TEST_F(WindowDecorTest, ShadowStripsAtTheScreensEdges) {
  struct Case {
    OpenArgs rect;
    int rightFrom, rightTo;   // columns of the right strip, 0 when none
    int bottomRow, bottomTo;  // row and last column of the bottom strip, 0 when none
  };
  // Right edge 40 puts the frame at column 41 and the strip at 42 and 43. Right edge 78 leaves
  // room for column 80 alone, and 79 for none. Bottom 23 puts the strip on row 25, the last; 24
  // puts the frame there.
  for (const Case& c : {Case{Rect(5, 10, 12, 40), 42, 43, 14, 43},
                        {Rect(5, 10, 12, 79), 0, 0, 14, 80},
                        {Rect(5, 10, 12, 78), 80, 80, 14, 80},
                        {Rect(5, 10, 12, 77), 79, 80, 14, 80},
                        {Rect(5, 10, 24, 40), 42, 43, 0, 0},
                        {Rect(5, 10, 23, 40), 42, 43, 25, 43},
                        {Rect(3, 2, 24, 79), 0, 0, 0, 0}}) {
    WindowSystemInit();
    // Painted again before the open, because the background saved for window 1 has to be the plain
    // desktop.
    DesktopPaint();
    WindowOpenWith(1, c.rect);
    ScreenModel model(desktop);
    model.Open(1, c.rect);
    EXPECT_EQ(screen::Cells(), model.Paint()) << c.rect.bottom << "," << c.rect.right;
    if (c.rightFrom != 0) {
      EXPECT_EQ(AttrAt(c.rect.top, c.rightFrom), 8);
      EXPECT_EQ(AttrAt(c.rect.bottom + 1, c.rightTo), 8);
      // The strip starts one row below the frame's top, so the cell beside the top edge keeps the
      // desktop.
      EXPECT_EQ(screen::CellAt(c.rect.top - 1, c.rightFrom), desktop[(c.rect.top - 2) * 80 + c.rightFrom - 1]);
      // The shadow keeps the characters beneath it.
      EXPECT_EQ(screen::CellAt(c.rect.top, c.rightFrom).ch, desktop[(c.rect.top - 1) * 80 + c.rightFrom - 1].ch);
    }
    if (c.bottomRow != 0) {
      EXPECT_EQ(AttrAt(c.bottomRow, c.rect.left + 1), 8);
      EXPECT_EQ(AttrAt(c.bottomRow, c.bottomTo), 8);
      // The frame starts at left - 1 and the bottom strip two columns further, so column left is
      // still desktop.
      EXPECT_EQ(screen::CellAt(c.bottomRow, c.rect.left), desktop[(c.bottomRow - 1) * 80 + c.rect.left - 1]);
    }
    // Takes the window off by hand, without WindowClose: shadow first, then background. Saving
    // again and drawing and removing the shadow once more must leave no trace either.
    WindowShadowRemove();
    model.Close(1);
    WindowBackgroundRestore(1);
    EXPECT_EQ(screen::Cells(), desktop);
    WindowBackgroundSave(1);
    WindowShadowDraw();
    WindowShadowRemove();
    EXPECT_EQ(screen::Cells(), desktop);
  }
}

}  // namespace
}  // namespace window::testing
