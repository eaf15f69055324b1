/*
 * Hands out the keys at the front of the decoder's queue and keeps the Insert state. KeyRead never
 * steps past a mouse change, so KeyWait has to take those off itself before it can reach the next
 * key.
 */
#include "screen/keyboard.h"

#include "common/vocabulary.h"
#include "screen/internal/state.h"
#include "screen/mouse.h"
#include "screen/terminal.h"

namespace screen {

using detail::S;

std::string KeyRead() {
  detail::PumpInput();
  // A key waits its turn behind a mouse change that came before it.
  auto& events = S().decoder.Events();
  if (events.empty() || events.front().mouse) return {};
  std::string k = std::move(events.front().key);
  events.pop_front();
  if (k == key::kIns) S().insertOn = !S().insertOn;
  return k;
}

int ShiftFlag(int bit) {
  if (bit < 0 || bit > 7) return common::kFalse;
  return bit == kInsertBit && S().insertOn ? common::kTrue : common::kFalse;
}

std::string KeyWait() {
  constexpr int kWaitMs = 1000;
  for (;;) {
    std::string k = KeyRead();
    auto& events = S().decoder.Events();
    while (!events.empty() && events.front().mouse) {
      int row = 0, col = 0, left = 0, right = 0;
      // Polling also brings the driver's position and buttons up to date, which a bare pop would
      // not.
      if (MousePresent()) {
        MousePoll(row, col, left, right);
      } else {
        events.pop_front();
      }
    }
    if (!k.empty()) return k;
    WaitForInput(kWaitMs);
  }
}

bool InputSettling() { return S().decoder.Deadline().has_value(); }

// Pumps first, so that bytes still waiting in the terminal are dropped too.
void InputDiscard() {
  detail::PumpInput();
  S().decoder.Clear();
}

}  // namespace screen
