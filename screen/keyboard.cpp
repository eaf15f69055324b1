#include "screen/keyboard.h"

#include "screen/state.h"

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

void InputDiscard() {
  detail::PumpInput();
  S().decoder.Clear();
}

}  // namespace screen
