/*
 * Drives the message box and its neighbours: button placement, palettes, number splitting and the
 * alarm. The box tests script keys, let AlertBox run to its end and then look at the screen kept
 * from its first wait, since the live cells should match the desktop again by then. Results count
 * the buttons from 1; 0 stands for Esc without a Cancel button or a box that was refused.
 */
#include <gtest/gtest.h>

#include "app/internal/alert_box.h"
#include "app/internal/app_state.h"
#include "app/internal/palette.h"
#include "app/internal/parameters_dialog.h"
#include "common/vocabulary.h"
#include "tests/app/scripted_screen.h"

namespace app {
namespace {

class Alert : public ScriptedScreen {
 protected:
  // Runs the box with the keys sent at its first wait.
  int Run(const std::string& keys, std::string l1, std::string l2, std::string l3, int mode = 4,
          const std::string& text = "Hello", int bottom = 16, int right = 57) {
    Script({keys});
    const int result = AlertBox(mode, text, 12, 22, bottom, right, 15, 4, 15, 4, l1, l2, l3);
    // AlertBox can rewrite the labels it is given; the by-value parameters take those changes, and
    // this copy lets a test inspect them.
    labels = {l1, l2, l3};
    return result;
  }
  std::string Shown(int row, int col, int length) const { return Seen(0, row, col, length); }
  std::vector<std::string> labels;
};

TEST(AlertLayout, ButtonsInEqualGaps) {
  struct Case {
    std::array<std::string, 3> labels;
    int width, height;
    int buttons;
    std::array<int, 3> columns;  // of the buttons there are
  };
  // A button is its label plus four characters, and the free width is split into one gap more than
  // there are buttons, rounded down. Ok and NO! take 6 + 7 of 36, leaving 23 for three gaps of 7:
  // columns 8 and 8 + 6 + 7 = 21. The two widths refused would give gaps of 2: 11 over four and 5
  // over two.
  const Case cases[] = {
      {{"Ok", "", ""}, 36, 5, 1, {16}},
      {{"Ok", "NO!", ""}, 36, 5, 2, {8, 21}},
      {{"Ja", "Nee", ""}, 51, 8, 2, {13, 31}},
      {{"Ja", "Nee", "Later"}, 36, 5, 3, {4, 13, 23}},
      {{"Ja", "Nee", "Later"}, 34, 5, 3, {4, 13, 23}},   // needs exactly 34
      {{"Ja", "Nee", "Later"}, 33, 5, 0, {}},            // one column short
      {{std::string(30, 'W'), "", ""}, 39, 5, 0, {}},
      {{"Ok", "", ""}, 36, 2, 0, {}},                    // no row for the text
  };
  for (const Case& c : cases) {
    const AlertLayout layout = AlertLayoutOf(c.labels, c.width, c.height);
    EXPECT_EQ(layout.buttons, c.buttons) << c.labels[0] << c.labels[1] << c.labels[2] << " in " << c.width;
    for (int b = 0; b < c.buttons; ++b) EXPECT_EQ(layout.columns[b], c.columns[b]) << c.labels[b];
  }
}

TEST_F(Alert, ButtonsStandWhereTheLayoutSaysWithTheLabelsKept) {
  // Interior 12-16 x 22-57: w = 36; buttons on screen row 16.
  struct Case {
    std::string l1, l2, l3;
    std::vector<std::pair<int, std::string>> buttons;  // interior column, look
  };
  const Case cases[] = {
      {"Ja", "Nee", "Later", {{4, "< Ja >"}, {13, "< Nee >"}, {23, "< Later >"}}},
      {"", "Two", "Three", {{16, "< OK >"}}},
      {"One", "", "Three", {{15, "< One >"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run("\r", c.l1, c.l2, c.l3), 1);
    for (const auto& [col, look] : c.buttons) {
      EXPECT_EQ(Shown(16, 21 + col, static_cast<int>(look.size())), look) << c.l1 << c.l2 << c.l3;
    }
    EXPECT_EQ(screen::Cells(), desktop);
  }
  // Left by the last case: the blank second label has cleared Three behind it as well.
  EXPECT_EQ(labels, (std::vector<std::string>{"One", "", ""}));
}

TEST_F(Alert, TextLinesSeparatorAndCentring) {
  EXPECT_EQ(Run("\r", "Ok", "", "", 4, "ab||cdefg"), 1);
  // Centred at 21 + 18 - 1 = 38, so 16 blanks stand before the two letters.
  EXPECT_EQ(Shown(12, 22, 36), std::string(16, ' ') + "ab" + std::string(18, ' '));
  EXPECT_EQ(Shown(13, 22, 36), std::string(36, ' '));
  EXPECT_EQ(Shown(14, 36, 5), "cdefg");  // 21 + 18 - 2.5, the half to even
  EXPECT_EQ(Shown(15, 21, 3), "\xC3\xC4\xC4");  // separator joined to the frame
  EXPECT_EQ(Run("\r", "Ok", "", "", 1, std::string(40, 'x')), 1);
  EXPECT_EQ(Shown(12, 22, 37), std::string(36, 'x') + "\xB3");  // cut at the right edge
}

TEST_F(Alert, FocusCyclesAndEscHonoursCancel) {
  struct Case {
    std::string keys, l2, l3;
    int result;
  };
  // Focus starts on the first button and wraps both ways, so two Lefts go from 1 to 3 to 2. The
  // mouse strings are a press (M) and a release (m) with the column before the row.
  const Case cases[] = {
      {"\t\r", "B", "C", 2},           {"\t\t\t\r", "B", "C", 1},       {"\x1b[Z\r", "B", "C", 3},
      {"\x1b[D\x1b[D\r", "B", "C", 2}, {"\x1b[C ", "B", "C", 2},        {"\x1b", "B", "C", 0},
      {"\x1b", "cAnCeL", "C", 2},      {"\x1b[<0;38;16M\x1b[<0;38;16m", "B", "C", 2},
  };
  for (const Case& c : cases) {
    // Buttons "< A >", "< B >", "< C >" stand at screen columns 27, 37 and 47.
    EXPECT_EQ(Run(c.keys, "A", c.l2, c.l3), c.result) << testing::PrintToString(c.keys) << c.l2;
  }
  // Right edge 60 makes the width 39: the buttons take 5 + 10 + 10, leaving 14 for four gaps of 3.
  // At the default 36 the gaps would be 2 and the box refused.
  EXPECT_EQ(Run("\x1b", "A", "Cancel", "CANCEL", 4, "x", 16, 60), 3);  // the last CANCEL wins
}

TEST_F(Alert, BoxThatDoesNotFitIsNotShown) {
  std::string a = "A", b, c;
  EXPECT_EQ(AlertBox(4, "x", 12, 22, 13, 57, 15, 4, 15, 4, a, b, c), 0);  // two rows high
  std::string wide = std::string(30, 'W');
  EXPECT_EQ(AlertBox(4, "x", 12, 22, 16, 57, 15, 4, 15, 4, wide, b, c), 0);  // too narrow for the button
  EXPECT_EQ(AlertBox(4, "x", 1, 22, 16, 57, 15, 4, 15, 4, a, b, c), 0);
  EXPECT_EQ(screen::Cells(), desktop);
}

TEST(Palettes, MonochromeUntilColourDisplayIsSet) {
  // The setting is shared state, so it is put back below; EXPECT_EQ carries on after a failure and
  // that line is still reached.
  const int saved = detail::S().colourDisplay;
  detail::S().colourDisplay = common::kFalse;
  EXPECT_EQ(PaletteGreen(), (Palette{0, 7, 0, 7}));
  detail::S().colourDisplay = common::kTrue;
  EXPECT_EQ(PaletteGreen(), (Palette{15, 10, 15, 10}));
  EXPECT_EQ(PaletteRed(), (Palette{15, 4, 15, 4}));
  EXPECT_EQ(PaletteCyan(), (Palette{15, 11, 15, 11}));
  EXPECT_EQ(PaletteMono(), (Palette{0, 7, 0, 7}));
  detail::S().colourDisplay = saved;
}

TEST(SplitWord, TruncatesTowardZero) {
  struct Case {
    int value, high, low;
  };
  // -257 / 256 is -1 with remainder -1, but -1 gives a high part of 0, where an arithmetic shift
  // would give -1.
  for (const Case c : {Case{0x1234, 0x12, 0x34}, {255, 0, 255}, {-1, 0, -1}, {-257, -1, -1}}) {
    int high = 0, low = 0;
    SplitWord(c.value, high, low);
    EXPECT_EQ(high, c.high) << c.value;
    EXPECT_EQ(low, c.low) << c.value;
  }
}

TEST(AlarmSound, TwoTonesOfTwoAndAHalfTicks) {
  screen::TestScreen ts;
  const auto start = ts.clock.NowMs();
  AlarmSound();
  EXPECT_EQ(ts.terminal.bells, 2);
  // A PC timer tick is about 54.9 ms, so 2.5 ticks are 137.3 ms, counted as 137 for each tone.
  EXPECT_EQ(ts.clock.NowMs() - start, 2 * 137);
}

}  // namespace
}  // namespace app
