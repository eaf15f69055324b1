#include <gtest/gtest.h>

#include "tests/e2e/terminal_harness.h"

namespace {

using e2e::TerminalHarness;

// The dialog of the host: field on row 9 from column 22, "< OK >" on row 12
// from column 24, "< Quit >" from column 39; black on light grey.
constexpr int kFieldRow = 9;
constexpr int kFieldCol = 22;
constexpr int kButtonRow = 12;
constexpr int kPressedAttr = 0x07;  // the button's colours swapped

TEST(ControlsEndToEnd, TypesIntoTheFieldAndClicksACommandButton) {
  e2e::HarnessOptions options;
  options.env = {"LC_ALL=C.UTF-8"};
  TerminalHarness h({WM_HOST_DIR "/controls_demo"}, options);
  ASSERT_TRUE(h.WaitForText(kButtonRow, 24, "< OK >"));
  h.Send("h\xc3\xa9llo");  // UTF-8, shown as its code page 437 glyph
  ASSERT_TRUE(h.WaitForText(kFieldRow, kFieldCol, "h\xc3\xa9llo"));
  EXPECT_EQ(h.Attr(kFieldRow, kFieldCol), 0x1F);

  h.SendMouse(kButtonRow, 26, true);
  ASSERT_TRUE(h.WaitFor([&] { return h.Attr(kButtonRow, 24) == kPressedAttr; }));
  h.SendMouse(kButtonRow, 27, false);
  ASSERT_TRUE(h.WaitForText(25, 1, "event 1 button 1 text [h\xc3\xa9llo]"));
  EXPECT_NE(h.Attr(kButtonRow, 24), kPressedAttr);

  // A quick click, press and release in one burst, is not lost either.
  h.Send("\x1b[<0;41;12M\x1b[<0;41;12m");
  EXPECT_EQ(h.WaitExit(), 0);
  EXPECT_FALSE(h.AltScreen());
  EXPECT_EQ(h.MouseMode(), 0);
  EXPECT_TRUE(h.TerminalModesRestored());
}

}  // namespace
