// Costs of the window life cycle over a full stack of large, overlapping
// windows: opening, raising the bottom window and closing, in microseconds.
#include <benchmark/benchmark.h>

#include <chrono>

#include "screen/mouse.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace {

void Open(int window) {
  const int i = window - 1;
  window::WindowOpen(window, 3 + i % 3, 2 + i, 22 + i % 3, 70 + i, 14, 1, 15, 1, 11,
                     {.movable = true, .closeBox = true, .border = window::kBorderDouble}, "Window");
}

// A screen, a clean window system and windows 1..count open.
class Stack {
 public:
  explicit Stack(int count) {
    screen::MouseReset();
    window::WindowSystemInit();
    for (int window = 1; window <= count; ++window) Open(window);
  }
  ~Stack() { window::WindowClose(window::kAllWindows); }
  Stack(const Stack&) = delete;
  Stack& operator=(const Stack&) = delete;

 private:
  screen::TestScreen ts_;
};

template <typename Timed, typename Untimed>
void ManualTime(benchmark::State& state, Timed timed, Untimed untimed) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    timed();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    untimed();
  }
}

// Raising the bottom window lifts all nine above it: 2k + 2 saves and restores.
void BM_WindowToFrontBottomOfTen(benchmark::State& state) {
  Stack stack(window::kWindowCount);
  for (auto _ : state) window::WindowToFront(window::Windows().WindowStack[0]);
}
BENCHMARK(BM_WindowToFrontBottomOfTen)->Unit(benchmark::kMicrosecond);

void BM_WindowOpenTenthOverNine(benchmark::State& state) {
  Stack stack(window::kWindowCount - 1);
  ManualTime(
      state, [] { Open(window::kWindowCount); }, [] { window::WindowClose(window::kWindowCount); });
}
BENCHMARK(BM_WindowOpenTenthOverNine)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_WindowCloseTopOfTen(benchmark::State& state) {
  Stack stack(window::kWindowCount - 1);
  Open(window::kWindowCount);
  ManualTime(
      state, [] { window::WindowClose(window::kWindowCount); }, [] { Open(window::kWindowCount); });
}
BENCHMARK(BM_WindowCloseTopOfTen)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Closing the bottom window first raises it through the whole stack.
void BM_WindowCloseBottomOfTen(benchmark::State& state) {
  Stack stack(window::kWindowCount);
  ManualTime(
      state, [] { window::WindowClose(window::Windows().WindowStack[0]); }, [] { Open(window::WindowFindFree()); });
}
BENCHMARK(BM_WindowCloseBottomOfTen)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
