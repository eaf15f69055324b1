#include <gtest/gtest.h>

#include "screen/internal/row_fold.h"
#include "screen/mouse.h"
#include "tests/support/test_screen.h"

namespace screen {
namespace {

// The memory terminal as a 23-row one shows the screen: its mouse rows are
// terminal rows.
class TwentyThreeRows final : public Terminal {
 public:
  explicit TwentyThreeRows(MemoryTerminal& inner) : inner_(inner) {}
  void Present(const TextScreen& cells, const CursorView& cursor) override { inner_.Present(cells, cursor); }
  std::string ReadInput() override { return inner_.ReadInput(); }
  void WaitInput(int timeoutMs) override { inner_.WaitInput(timeoutMs); }
  void Bell() override { inner_.Bell(); }
  void Restore() override { inner_.Restore(); }
  bool ScreenVisible() override { return inner_.ScreenVisible(); }
  int ScreenRowOf(int terminalRow) const override { return detail::ScreenRowOf(terminalRow, 23); }
  bool MouseAvailable() const override { return inner_.MouseAvailable(); }
  bool Utf8() const override { return inner_.Utf8(); }

 private:
  MemoryTerminal& inner_;
};

int RowPolled() {
  int row = 0, col = 0, left = 0, right = 0;
  MousePoll(row, col, left, right);
  return row;
}

// Each change is mapped once, also one that waits in the queue while the
// next report arrives.
TEST(FoldedMouse, ReportsTheScreenRowOfEachTerminalRowOnce) {
  TestScreen ts;
  TwentyThreeRows folded(ts.terminal);
  AttachTerminal(folded);
  MouseReset();
  ts.terminal.PushMouse(17, 34, true);  // OK of the dialog, screen row 18
  ts.terminal.PushMouse(2, 34, true);   // a drag onto terminal row 2: screen row 3
  EXPECT_EQ(RowPolled(), 18);
  ts.terminal.PushMouse(1, 34, true);
  EXPECT_EQ(RowPolled(), 3);
  EXPECT_EQ(RowPolled(), 1);
  ts.terminal.PushMouse(23, 34, false);
  EXPECT_EQ(RowPolled(), 25);
  AttachTerminal(ts.terminal);
}

}  // namespace
}  // namespace screen
