/*
 * Reads the mouse as a Pointer, either at once or after a bounded wait for input.
 */
#include "controls/internal/pointer.h"

#include "screen/clock.h"
#include "screen/mouse.h"
#include "screen/terminal.h"

namespace controls::detail {
namespace {

constexpr int kUnchangedSleepMs = 10;

}  // namespace

Pointer PointerPoll() {
  int row = 1, col = 1, left = 0, right = 0;
  screen::MousePoll(row, col, left, right);
  return {row, col, left != 0};
}

Pointer PointerNext(const Pointer& last) {
  screen::WaitForInput(kInputWaitMs);
  const Pointer next = PointerPoll();
  // The button counts in the comparison, so a release without movement returns with no pause.
  if (next == last) screen::Pause(kUnchangedSleepMs);
  return next;
}

}  // namespace controls::detail
