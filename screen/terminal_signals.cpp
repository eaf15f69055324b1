#include "screen/internal/terminal_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

#include "screen/ending_signals.h"

namespace screen::detail {
namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
EndingStep g_steps[4] = {};
volatile sig_atomic_t g_stepCount = 0;
sigset_t g_beforeHold;

Terminal* g_open = nullptr;
termios g_savedTermios{};
termios g_programTermios{};
bool g_haveTermios = false;

struct SignalBytes {
  char bytes[512];
  std::size_t length = 0;
  void Set(const std::string& text) {
    // A text of 512 bytes or more is dropped whole, since a cut could fall inside an escape
    // sequence.
    length = text.size() < sizeof bytes ? text.size() : 0;
    std::memcpy(bytes, text.data(), length);
  }
  void Write() const {
    if (length == 0) return;
    ssize_t ignored = write(STDOUT_FILENO, bytes, length);
    (void)ignored;
  }
};
SignalBytes g_leave;
SignalBytes g_enter;
int g_wakePipe[2] = {-1, -1};
volatile sig_atomic_t g_repaint = 0;

void WakeForRepaint() {
  g_repaint = 1;
  const char b = 'r';
  // The pipe does not block, so a full one cannot hang the handler; the bytes already in it wake
  // the wait just as well.
  ssize_t ignored = write(g_wakePipe[1], &b, 1);
  (void)ignored;
}

// The ending signals and Ctrl+Z: what a hold keeps waiting, and what
// waits while an ending signal's steps run.
sigset_t HeldSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int sig : kEndingSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGTSTP);
  return set;
}

void OnEndingSignal(int sig) {
  for (sig_atomic_t i = 0; i < g_stepCount; ++i) g_steps[i]();
  g_leave.Write();
  // TCSAFLUSH discards keys typed but not read, so they do not end up in the shell.
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
  signal(sig, SIG_DFL);
  // The signal is blocked while its handler runs, so this takes effect on return. The process then
  // dies of the signal itself, and its parent can see that.
  raise(sig);
}

// Ctrl+Z: give the terminal back, stop, and take it again on resume.
void OnSuspend(int) {
  // The interrupted code may be about to look at errno.
  const int saved = errno;
  g_leave.Write();
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedTermios);
  // SIGSTOP, which also stops a process whose group has no shell above it.
  raise(SIGSTOP);
  // Continued.
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_programTermios);
  g_enter.Write();
  WakeForRepaint();
  errno = saved;
}

void OnResize(int) {
  const int saved = errno;
  WakeForRepaint();
  errno = saved;
}

void RestoreOpenTerminal() {
  if (g_open != nullptr) g_open->Restore();
}

// Restores first, so that the message lands on the normal screen. _Exit skips the atexit handlers.
void OnTerminate() {
  RestoreOpenTerminal();
  if (const auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      std::fprintf(stderr, "wisselmax: %s\n", x.what());
    } catch (...) {
      std::fprintf(stderr, "wisselmax: unexpected error\n");
    }
  }
  std::_Exit(1);
}

void Handle(int sig, void (*handler)(int)) {
  struct sigaction action{};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// One ending signal at a time, and no suspend: the steps never run twice
// at once nor stop halfway.
void HandleEnding(int sig) {
  struct sigaction action{};
  action.sa_handler = OnEndingSignal;
  action.sa_mask = HeldSet();
  sigaction(sig, &action, nullptr);
}

}  // namespace

// Fails when standard input is no terminal; the saved modes are then never set.
void TerminalModesSave() { g_haveTermios = tcgetattr(STDIN_FILENO, &g_savedTermios) == 0; }

void TerminalModesForKeys() {
  termios raw{};
  if (tcgetattr(STDIN_FILENO, &raw) == 0) {
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
}

void TerminalModesTake() { tcgetattr(STDIN_FILENO, &g_programTermios); }

void TerminalModesGiveBack() {
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
}

void SignalBytesSet(const std::string& leave, const std::string& enter) {
  g_leave.Set(leave);
  g_enter.Set(enter);
}

void SignalHandlersInstall(Terminal& open) {
  if (g_wakePipe[0] < 0 && pipe(g_wakePipe) == 0) {
    for (int fd : g_wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  for (const int sig : kEndingSignals) HandleEnding(sig);
  Handle(SIGWINCH, OnResize);
  Handle(SIGTSTP, OnSuspend);
  // A file grown past the size limit, or a write that nothing reads, is an
  // error of that write (EFBIG, EPIPE) that its caller handles, not the
  // program's end halfway through overwriting a file.
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
  std::set_terminate(OnTerminate);
  std::atexit(RestoreOpenTerminal);
  g_open = &open;
}

void SignalHandlersForget(const Terminal& restored) {
  signal(SIGTSTP, SIG_DFL);
  SignalBytesSet({}, {});
  if (g_open == &restored) g_open = nullptr;
}

bool RepaintTaken() {
  if (!g_repaint) return false;
  // Lowered before the pipe is emptied: a signal in between raises it again for the next call,
  // where the other order would lose it.
  g_repaint = 0;
  char buffer[64];
  while (read(g_wakePipe[0], buffer, sizeof buffer) > 0) {
  }
  return true;
}

int RepaintWakeFd() { return g_wakePipe[0]; }

}  // namespace screen::detail

namespace screen {

void EndingStepAdd(EndingStep step) {
  using detail::g_stepCount;
  // A fifth step is silently ignored.
  if (g_stepCount >= static_cast<sig_atomic_t>(std::size(detail::g_steps))) return;
  detail::g_steps[g_stepCount] = step;
  // The handler sees a step only once it is in place.
  std::atomic_signal_fence(std::memory_order_release);
  g_stepCount = g_stepCount + 1;
}

void EndingSignalsHold() {
  const sigset_t set = detail::HeldSet();
  sigprocmask(SIG_BLOCK, &set, &detail::g_beforeHold);
}

// Back to the mask before the hold: signals blocked already stay blocked.
void EndingSignalsRelease() { sigprocmask(SIG_SETMASK, &detail::g_beforeHold, nullptr); }

// Only a blocked signal stays pending, so this has an answer between hold and release.
bool EndingSignalWaiting() {
  sigset_t waiting;
  if (sigpending(&waiting) != 0) return false;
  for (const int sig : detail::kEndingSignals) {
    if (sigismember(&waiting, sig) == 1) return true;
  }
  return false;
}

}  // namespace screen
