// The screen's handler of the signals that end the program: the steps the
// higher layers add run in order, then the terminal is given back, then
// the signal ends the program; a hold makes it wait for the release.
#include "screen/ending_signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

// The release gives back the mask from before the hold: a signal the
// program had blocked stays blocked, the others are free again.
TEST(EndingSignalsHold, ASignalBlockedBeforeTheHoldStaysBlockedAfterIt) {
  sigset_t blocked, before, after;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGHUP);
  sigaddset(&blocked, SIGTSTP);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  EndingSignalsHold();
  EndingSignalsRelease();
  sigprocmask(SIG_SETMASK, &before, &after);
  EXPECT_EQ(sigismember(&after, SIGHUP), 1);
  EXPECT_EQ(sigismember(&after, SIGTSTP), 1);
  EXPECT_EQ(sigismember(&after, SIGTERM), 0);
  EXPECT_EQ(sigismember(&after, SIGINT), 0);
}

std::string Drain(int fd) {
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// Ctrl+Z during a hold waits for the release, and stops the program right
// there: before it the terminal is given back, after the continue taken
// again. It is no ending signal that waits.
TEST(EndingSignalsHold, CtrlZWaitsAndStopsTheProgramAtTheRelease) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    static MemoryTerminal terminal;
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    detail::SignalBytesSet("given back ", "taken again ");
    detail::SignalHandlersInstall(terminal);
    EndingSignalsHold();
    raise(SIGTSTP);
    Say(EndingSignalWaiting() ? "ending " : "held ");
    EndingSignalsRelease();
    Say("released");
    _exit(0);
  }
  close(out[1]);
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(Drain(out[0]), "held given back ");
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Drain(out[0]), "taken again released");
  close(out[0]);
}

// Writes past a file size limit of 4 bytes and into a pipe nobody reads,
// saying which failed with its own error.
void WriteTooMuchAndIntoABrokenPipe() {
  char name[] = "/tmp/wisselmax-limit-XXXXXX";
  const int file = mkstemp(name);
  unlink(name);
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit small{4, limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  const bool tooLarge = write(file, "12345678", 8) == 4 && write(file, "5678", 4) < 0 && errno == EFBIG;
  setrlimit(RLIMIT_FSIZE, &limit);  // the test's own output is a file too
  if (tooLarge) Say("too large ");
  int ends[2];
  if (pipe(ends) == 0 && close(ends[0]) == 0 && write(ends[1], "x", 1) < 0 && errno == EPIPE) Say("broken pipe");
}

// There a write fails with its error, and the program goes on.
TEST(IgnoredSignalsDeathTest, FileTooLargeAndBrokenPipeAreErrorsOfTheWrite) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Install();
        WriteTooMuchAndIntoABrokenPipe();
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "^too large broken pipe$");
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalsDeathTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP), [](const auto& info) {
  return std::string(info.param == SIGINT ? "Int" : info.param == SIGTERM ? "Term" : "Hup");
});

}  // namespace
}  // namespace screen
