// A Clock for tests: pauses and waits cost no time.
#pragma once

#include <cstdint>

#include "screen/clock.h"

namespace screen {

// Time stands still until someone sleeps.
class FakeClock final : public Clock {
 public:
  std::int64_t NowMs() override { return now_; }
  void SleepMs(std::int64_t ms) override { now_ += ms > 0 ? ms : 0; }
  void Advance(std::int64_t ms) { now_ += ms; }

 private:
  std::int64_t now_ = 1'000'000;
};

}  // namespace screen
