#include "screen/internal/state.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace screen {
namespace {

// Stands in until a real or memory terminal is attached: shows nothing,
// has no input.
class NullTerminal final : public Terminal {
 public:
  void Present(const TextScreen&, const CursorView&) override {}
  std::string ReadInput() override { return {}; }
  void WaitInput(int) override {}
  void Bell() override {}
  void Restore() override {}
  bool ScreenVisible() override { return true; }
  bool MouseAvailable() const override { return false; }
  bool Utf8() const override { return false; }
};

constexpr std::int64_t kFlushIntervalMs = 30;

}  // namespace

namespace detail {

State& S() {
  static State state;
  return state;
}

void Reset() {
  State& s = S();
  Terminal* terminal = s.terminal;
  Clock* clock = s.clock;
  s = State{};
  s.terminal = terminal;
  s.clock = clock;
  s.decoder.SetUtf8(CurrentTerminal().Utf8());
  s.decoder.SetDeclared(CurrentTerminal().DeclaredKeys());
}

void PumpInput() {
  State& s = S();
  const std::int64_t now = CurrentClock().NowMs();
  const std::string bytes = CurrentTerminal().ReadInput();
  if (!CurrentTerminal().ScreenVisible()) {
    // Nothing acts unseen: what arrives while only the size notice shows
    // rings the bell and is dropped, with whatever waited before it.
    if (!bytes.empty()) CurrentTerminal().Bell();
    s.decoder.Clear();
    return;
  }
  // Events queued earlier already have their screen row; mapping them again would shift them
  // twice.
  const std::size_t known = s.decoder.Events().size();
  if (!bytes.empty()) s.decoder.Feed(bytes, now);
  // Comes after Feed, so that the rest of a sequence just read still joins its Esc, even past the
  // time-out.
  s.decoder.Expire(now);
  for (auto e = s.decoder.Events().begin() + static_cast<std::ptrdiff_t>(known); e != s.decoder.Events().end(); ++e) {
    if (e->mouse) e->mouse->row = CurrentTerminal().ScreenRowOf(e->mouse->row);
  }
  // Without a driver nobody takes mouse changes; do not let them pile up.
  if (s.mouse.tested && !s.mouse.present) {
    std::erase_if(s.decoder.Events(), [](const Input& e) { return e.mouse.has_value(); });
  }
}

}  // namespace detail

using detail::S;

std::int64_t SystemClock::NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::SleepMs(std::int64_t ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void AttachClock(Clock& clock) { S().clock = &clock; }

Clock& CurrentClock() {
  static SystemClock system;
  return S().clock ? *S().clock : system;
}

std::int64_t TickCount() { return static_cast<std::int64_t>(CurrentClock().NowMs() * kTicksPerSecond / 1000.0); }

void WaitTicks(int n) {
  if (n <= 0) return;
  Flush();
  // The first tick change comes at the next tick boundary, as on the PC.
  const std::int64_t target = TickCount() + n;
  // The cast rounds down; the extra millisecond makes the sleep end inside the target tick and not
  // just before it.
  const auto targetMs = static_cast<std::int64_t>(target * 1000.0 / kTicksPerSecond) + 1;
  CurrentClock().SleepMs(targetMs - CurrentClock().NowMs());
}

void Pause(std::int64_t ms) {
  Flush();
  CurrentClock().SleepMs(ms);
}

void AttachTerminal(Terminal& terminal) {
  S().terminal = &terminal;
  S().decoder.SetUtf8(terminal.Utf8());
  S().decoder.SetDeclared(terminal.DeclaredKeys());
}

Terminal& CurrentTerminal() {
  static NullTerminal null;
  return S().terminal ? *S().terminal : null;
}

void Flush() {
  detail::State& s = S();
  const ConsoleState& c = s.console;
  CursorView cursor{c.row, c.col, c.cursorVisible, c.lastScan - c.firstScan >= 3};
  CurrentTerminal().Present(s.cells, cursor);
  s.lastFlushMs = CurrentClock().NowMs();
}

void FlushIfDue() {
  if (CurrentClock().NowMs() - S().lastFlushMs >= kFlushIntervalMs) Flush();
}

void RestoreTerminal() { CurrentTerminal().Restore(); }

void WaitForInput(int timeoutMs) {
  Flush();
  detail::PumpInput();
  detail::State& s = S();
  if (!s.decoder.Events().empty()) return;
  int wait = timeoutMs;
  if (const auto deadline = s.decoder.Deadline()) {
    // An unsettled Esc shortens the wait: with 20 ms left and a time-out of 1000 it waits 20, and
    // past the deadline 0. Nothing is read after the wait; that is left to the next pump.
    wait = static_cast<int>(std::clamp<std::int64_t>(*deadline - CurrentClock().NowMs(), 0, timeoutMs));
  }
  CurrentTerminal().WaitInput(wait);
}

}  // namespace screen
