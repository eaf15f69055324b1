// The screen's handler of the signals that end the program: the steps the
// higher layers add run in order, then the terminal is given back, then
// the signal ends the program; a hold makes it wait for the release.
#include "screen/ending_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "screen/internal/terminal_signals.h"
#include "tests/support/memory_terminal.h"

namespace screen {
namespace {

void Say(const char* text) {
  const ssize_t ignored = write(STDERR_FILENO, text, std::char_traits<char>::length(text));
  (void)ignored;
}

void StepOne() { Say("one "); }
void StepTwo() { Say("two "); }

// The handlers of a terminal whose bytes to give it back are "given back",
// written where the test reads them.
void Install() {
  static MemoryTerminal terminal;
  dup2(STDERR_FILENO, STDOUT_FILENO);
  detail::SignalBytesSet("given back", "");
  detail::SignalHandlersInstall(terminal);
  EndingStepAdd(StepOne);
  EndingStepAdd(StepTwo);
}

class EndingSignalsDeathTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_P(EndingSignalsDeathTest, RunTheStepsInOrderThenGiveTheTerminalBack) {
  EXPECT_EXIT(
      {
        Install();
        raise(GetParam());
        Say("never");
      },
      ::testing::KilledBySignal(GetParam()), "^one two given back$");
}

TEST_P(EndingSignalsDeathTest, WaitWhileHeldAndEndTheProgramOnRelease) {
  EXPECT_EXIT(
      {
        Install();
        EndingSignalsHold();
        if (!EndingSignalWaiting()) Say("none ");
        raise(GetParam());
        if (EndingSignalWaiting()) Say("waiting ");
        EndingSignalsRelease();
        Say("never");
      },
      ::testing::KilledBySignal(GetParam()), "^none waiting one two given back$");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalsDeathTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
  return std::string(info.param == SIGINT ? "Int" : info.param == SIGTERM ? "Term" : "Hup");
});

}  // namespace
}  // namespace screen
