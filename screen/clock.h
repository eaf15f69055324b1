// The Clock seam: a monotonic millisecond clock with 18.2 BIOS ticks a
// second. Waits sleep; tests attach a fake clock so pauses cost no time.
#pragma once

#include <cstdint>

namespace screen {

inline constexpr double kTicksPerSecond = 18.2;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::int64_t NowMs() = 0;
  virtual void SleepMs(std::int64_t ms) = 0;
};

class SystemClock final : public Clock {
 public:
  std::int64_t NowMs() override;
  void SleepMs(std::int64_t ms) override;
};

void AttachClock(Clock& clock);
Clock& CurrentClock();

// Ticks since an arbitrary origin, counted at 18.2 a second.
std::int64_t TickCount();
// Flushes the screen, then sleeps until n tick changes have passed.
void WaitTicks(int n);
// Flushes the screen, then sleeps for ms milliseconds.
void Pause(std::int64_t ms);

}  // namespace screen
