// The screen module's state, in one place.
#pragma once

#include <cstdint>

#include "screen/clock.h"
#include "screen/internal/key_decoder.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"

namespace screen::detail {

struct MouseDriver {
  bool tested = false;
  bool present = false;
  int hideCounter = -1;
  int x = 0, y = 0;  // the pointer in virtual pixels, 8 per cell, unclamped
  int buttons = 0;
  int minX = 0, maxX = (kCols - 1) * 8;
  int minY = 0, maxY = (kRows - 1) * 8;
};

struct State {
  TextScreen cells{};
  ConsoleState console;
  Terminal* terminal = nullptr;
  Clock* clock = nullptr;
  KeyDecoder decoder;
  MouseDriver mouse;
  bool insertOn = false;
  std::int64_t lastFlushMs = 0;
};

State& S();
// Back to the start values, keeping the attached terminal and clock.
void Reset();
// Moves waiting terminal input into the decoder's queues.
void PumpInput();

}  // namespace screen::detail
