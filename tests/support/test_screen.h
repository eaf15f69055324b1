// The screen module's seams filled with test doubles for the life of a test.
#pragma once

#include "tests/support/fake_clock.h"
#include "tests/support/memory_terminal.h"

namespace screen {

// Attaches a fresh MemoryTerminal and FakeClock for the life of a test and
// resets the screen, keyboard and mouse state.
class TestScreen {
 public:
  TestScreen();
  ~TestScreen();
  TestScreen(const TestScreen&) = delete;
  TestScreen& operator=(const TestScreen&) = delete;
  MemoryTerminal terminal;
  FakeClock clock;
};

}  // namespace screen
