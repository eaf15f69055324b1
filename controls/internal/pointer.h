// The mouse as the event loop and the drags see it: one change per poll,
// and a wait for the next change that sleeps instead of spinning.
#pragma once

namespace controls::detail {

// How long a wait for input blocks before the loop looks again.
inline constexpr int kInputWaitMs = 100;

struct Pointer {
  int row = 1;
  int col = 1;
  bool left = false;
  bool operator==(const Pointer&) const = default;
};

// The next queued mouse change, or the pointer as it is.
Pointer PointerPoll();
// Waits for input, then polls. A key that nobody reads while the button is
// held would end every wait at once, so an unchanged pointer also sleeps.
Pointer PointerNext(const Pointer& last);

}  // namespace controls::detail
