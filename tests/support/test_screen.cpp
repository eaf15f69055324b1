/*
 * Attaches the test's own terminal and clock, then resets; the destructor clears both pointers
 * first, so nothing keeps pointing at the dying members.
 */
#include "tests/support/test_screen.h"

#include "screen/internal/state.h"

namespace screen {

TestScreen::TestScreen() {
  AttachTerminal(terminal);
  AttachClock(clock);
  detail::Reset();
}

TestScreen::~TestScreen() {
  detail::S().terminal = nullptr;
  detail::S().clock = nullptr;
  detail::Reset();
}

}  // namespace screen
