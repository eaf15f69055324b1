#include "screen/keyboard.h"

#include "screen/mouse.h"
#include "screen/state.h"
#include "screen/terminal.h"

namespace screen {

using detail::S;

std::string KeyRead() {
  detail::PumpInput();
  auto& keys = S().decoder.Keys();
  if (keys.empty()) return {};
  std::string k = std::move(keys.front());
  keys.pop_front();
  if (k == key::kIns) S().insertOn = !S().insertOn;
  return k;
}

int ShiftFlag(int bit) {
  if (bit < 0 || bit > 7) return kFalse;
  return bit == kInsertBit && S().insertOn ? kTrue : kFalse;
}

std::string KeyWait() {
  constexpr int kWaitMs = 1000;
  for (;;) {
    std::string k = KeyRead();
    auto& changes = S().decoder.Mouse();
    if (!MousePresent()) changes.clear();
    while (!changes.empty()) {
      int row = 0, col = 0, left = 0, right = 0;
      MousePoll(row, col, left, right);
    }
    if (!k.empty()) return k;
    WaitForInput(kWaitMs);
  }
}

void InputDiscard() {
  detail::PumpInput();
  S().decoder.Clear();
}

}  // namespace screen
