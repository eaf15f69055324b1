/*
 * Drives the console calls against a memory terminal and a test clock, then looks at the cells,
 * cursor, bells and elapsed time they leave. The first test checks the attribute arithmetic alone;
 * the last two check waiting by ticks and the limit on how often the screen is sent.
 */
#include <gtest/gtest.h>

#include "common/vocabulary.h"
#include "screen/clock.h"
#include "tests/support/test_screen.h"

namespace screen {
namespace {

TEST(ColorAttr, FollowsTheAttributeArithmetic) {
  struct Case {
    int fg, bg, attr;
  };
  // Foregrounds from 16 on set the blink bit and backgrounds keep three bits: (16, 1) is 0x80 +
  // 0x10 = 0x90, and (14, 10) uses background 10 & 7 = 2, giving 0x2E.
  for (const Case c : {Case{15, 1, 0x1F}, {7, 0, 0x07}, {14, 10, 0x2E}, {16, 1, 0x90}, {16 + 4, 7, 0xF4}, {31, 15, 0xFF}, {0, 8, 0x00}}) {
    EXPECT_EQ(ColorAttr(c.fg, c.bg), c.attr) << c.fg << "," << c.bg;
  }
}

TEST(Console, PrintWrapsAfterColumn80AndLineMovesDown) {
  TestScreen ts;
  ScreenColor(14, 1);
  ScreenLocate(3, 79);
  ScreenPrint("abc");
  EXPECT_EQ(ts.terminal.ModelText(3, 79, 2), "ab");
  EXPECT_EQ(ts.terminal.ModelText(4, 1, 1), "c");
  EXPECT_EQ(ts.terminal.ModelAttr(4, 1), 0x1E);
  EXPECT_EQ(Console().row, 4);
  EXPECT_EQ(Console().col, 2);
  ScreenPrintLine("d");
  EXPECT_EQ(Console().row, 5);
  EXPECT_EQ(Console().col, 1);
}

TEST(Console, ClsFillsInCurrentColoursAndHomesCursor) {
  TestScreen ts;
  // Turns the cursor on, so that the last check shows that clearing leaves it visible.
  ScreenLocate(10, 10, common::kTrue, 0, 7);
  ScreenColor(7, 0);
  ScreenCls();
  EXPECT_EQ(ts.terminal.ModelText(25, 80, 1), " ");
  EXPECT_EQ(ts.terminal.ModelAttr(12, 40), 0x07);
  EXPECT_EQ(Console().row, 1);
  EXPECT_EQ(Console().col, 1);
  EXPECT_TRUE(Console().cursorVisible);
}

TEST(Console, SoundRingsTheBellAndLastsItsTicks) {
  TestScreen ts;
  const auto start = ts.clock.NowMs();
  Sound(800, 2.5);
  EXPECT_EQ(ts.terminal.bells, 1);
  // A tick lasts about 54.9 ms, so 2.5 ticks are 137 whole milliseconds.
  EXPECT_EQ(ts.clock.NowMs() - start, 137);
  Beep();
  EXPECT_EQ(ts.terminal.bells, 2);
}

TEST(Clock, WaitTicksFlushesAndSleepsToTheNthTickChange) {
  TestScreen ts;
  const int presents = ts.terminal.presents;
  const auto ticks = TickCount();
  WaitTicks(6);
  EXPECT_EQ(TickCount(), ticks + 6);
  EXPECT_GT(ts.terminal.presents, presents);
  const auto now = ts.clock.NowMs();
  // Zero ticks must return without moving the clock.
  WaitTicks(0);
  EXPECT_EQ(ts.clock.NowMs(), now);
}

TEST(Clock, FlushIfDueSendsAtMostEvery30Ms) {
  TestScreen ts;
  Flush();
  const int presents = ts.terminal.presents;
  FlushIfDue();
  EXPECT_EQ(ts.terminal.presents, presents);
  // Exactly 30 ms is already due.
  ts.clock.Advance(30);
  FlushIfDue();
  EXPECT_EQ(ts.terminal.presents, presents + 1);
}

}  // namespace
}  // namespace screen
