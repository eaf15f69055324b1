#include "tests/support/memory_terminal.h"

#include <utility>

#include "screen/clock.h"
#include "screen/keyboard.h"

namespace screen {

void MemoryTerminal::Present(const TextScreen& cells, const CursorView& c) {
  shown = cells;
  cursor = c;
  ++presents;
}

std::string MemoryTerminal::ReadInput() { return std::exchange(input, {}); }

void MemoryTerminal::WaitInput(int timeoutMs) {
  if (!input.empty()) return;
  CurrentClock().SleepMs(timeoutMs);
  // A pending Esc settles on the time-out; only a wait with nothing at all
  // left counts as the script running out.
  if (InputSettling()) return;
  if (onIdle) {
    onIdle();
  } else {
    throw ScriptExhausted{};
  }
}

void MemoryTerminal::PushMouse(int row, int col, bool left, bool right) {
  auto report = [&](int button, bool down) {
    input += "\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) + (down ? "M" : "m");
  };
  if (left != leftDown_) {
    report(0, left);
  } else if (right != rightDown_) {
    report(2, right);
  } else {
    report(32 + (left ? 0 : right ? 2 : 3), true);  // motion
  }
  if (left != leftDown_ && right != rightDown_) report(2, right);
  leftDown_ = left;
  rightDown_ = right;
}

}  // namespace screen
