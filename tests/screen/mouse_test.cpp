/*
 * Checks the mouse calls against a fake terminal whose mouse events are queued by hand. Each test
 * builds its own TestScreen and calls MouseReset, or MouseCall with ax at 0, before it looks at
 * any state. PollOnce then turns one MousePoll into a value that can be compared whole.
 */
#include <gtest/gtest.h>

#include "common/vocabulary.h"
#include "screen/mouse.h"
#include "tests/support/test_screen.h"

namespace screen {
namespace {

struct Poll {
  int row = 0, col = 0, left = 0, right = 0;
  bool operator==(const Poll&) const = default;
};

Poll PollOnce() {
  Poll p;
  MousePoll(p.row, p.col, p.left, p.right);
  return p;
}

TEST(Mouse, WithoutAMouseEverythingIsANoOp) {
  TestScreen ts;
  // Must come before MouseReset, which is where presence is decided for the checks below.
  ts.terminal.mouse = false;
  MouseReset();
  EXPECT_FALSE(MousePresent());
  MouseShow();
  MouseHide();
  MouseSetLimits(2, 10, 25, 80);
  ts.terminal.PushMouse(5, 5, true);
  EXPECT_EQ(PollOnce(), (Poll{1, 1, common::kFalse, common::kFalse}));
  int ax = 0, bx = 1, cx = 2, dx = 3;
  MouseCall(ax, bx, cx, dx);
  EXPECT_EQ(ax, 0);
  EXPECT_EQ(bx, 1);
}

TEST(Mouse, ResetAnswersInstalledAndHideCounterNests) {
  TestScreen ts;
  int ax = 0, bx = 0, cx = 0, dx = 0;
  MouseCall(ax, bx, cx, dx);
  EXPECT_EQ(ax, -1);
  EXPECT_TRUE(MousePresent());
  EXPECT_EQ(MouseHideCounter(), -1);
  MouseHide();
  MouseHide();
  EXPECT_EQ(MouseHideCounter(), -3);
  MouseShow();
  MouseShow();
  MouseShow();
  MouseShow();
  // From -3, four shows give -2, -1, 0 and 0 again.
  EXPECT_EQ(MouseHideCounter(), 0);  // never above 0
}

TEST(Mouse, QuickClickIsSeenAsPressThenRelease) {
  TestScreen ts;
  MouseReset();
  ts.terminal.PushMouse(25, 80, true);
  ts.terminal.PushMouse(25, 80, false);
  ts.terminal.PushMouse(3, 4, false, true);
  // Each poll takes one queued event, so a press and release queued together are both seen.
  EXPECT_EQ(PollOnce(), (Poll{25, 80, common::kTrue, common::kFalse}));
  EXPECT_EQ(PollOnce(), (Poll{25, 80, common::kFalse, common::kFalse}));
  EXPECT_EQ(PollOnce(), (Poll{3, 4, common::kFalse, common::kTrue}));
  EXPECT_EQ(PollOnce(), (Poll{3, 4, common::kFalse, common::kTrue}));  // nothing new: the last state
}

TEST(Mouse, LimitsClampTheReportedCell) {
  TestScreen ts;
  MouseReset();
  MouseSetLimits(2, 10, 25, 80);
  ts.terminal.PushMouse(1, 3, false);
  EXPECT_EQ(PollOnce(), (Poll{2, 10, common::kFalse, common::kFalse}));
  MouseSetLimits(1, 1, 25, 80);
  // No new event: the unclamped cell (1, 3) was kept, and limits apply only when reporting.
  EXPECT_EQ(PollOnce(), (Poll{1, 3, common::kFalse, common::kFalse}));
}

}  // namespace
}  // namespace screen
