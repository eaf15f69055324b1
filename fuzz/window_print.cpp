// The window output operations on one open window, in any order and with
// any arguments: they write only to the window, its frame and its shadow,
// and WindowPrint leaves a cursor in range where it found one.
//
// Input: four geometry bytes, a style byte, then operations: a code byte
// and its argument bytes (a print takes a mode, a length and the text).

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "screen/text_screen.h"
#include "tests/support/test_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace {

using fuzz::Require;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ == size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A small signed number, or one of the extremes.
  int Number() {
    const auto b = static_cast<std::int8_t>(Byte());
    return b == INT8_MIN ? INT_MIN : b == INT8_MAX ? INT_MAX : b;
  }
  std::string Text() {
    std::string text;
    for (std::size_t n = Byte(); n > 0 && !Empty(); --n) text.push_back(static_cast<char>(Byte()));
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

bool CursorInRange(const window::WindowEntry& e) {
  return e.CursorRow >= 1 && e.CursorRow <= e.Bottom - e.Top + 1 && e.CursorCol >= 1 &&
         e.CursorCol <= e.Right - e.Left + 2;
}

// The frame rectangle with the shadow one row below and two columns right.
bool InWindowReach(const window::WindowEntry& e, int row, int col) {
  return row >= e.Top - 1 && row <= e.Bottom + 2 && col >= e.Left - 1 && col <= e.Right + 3;
}

void Apply(Reader& in) {
  switch (in.Byte() % 8) {
    case 0: {
      const int row = in.Number();
      window::WindowLocate(row, in.Number());
      break;
    }
    case 1: {
      const int mode = static_cast<std::int8_t>(in.Byte()) % 6;
      const std::string text = in.Text();
      const window::WindowEntry& e = *window::CurrentWindowEntry();
      const bool inRange = CursorInRange(e);
      window::WindowPrint(mode, text);
      Require(!inRange || CursorInRange(e), "WindowPrint leaves the cursor in range");
      break;
    }
    case 2: window::WindowScroll(in.Number()); break;
    case 3: window::WindowCls(); break;
    case 4: window::WindowSeparator(in.Number()); break;
    case 5: window::WindowTitleDraw(); break;
    case 6: window::WindowShadowDraw(); break;
    default: window::WindowShadowRemove(); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  screen::TestScreen testScreen;
  window::WindowSystemInit();
  const screen::TextScreen before = screen::Cells();
  const int style = data[4];
  window::WindowOpen(1, window::kMinTop + data[0] % 22, window::kMinLeft + data[1] % 78, window::kMinTop + data[2] % 22,
                     window::kMinLeft + data[3] % 78, 15, 1, 14, 1, 11,
                     {.movable = (style & 1) != 0,
                      .closeBox = (style & 2) != 0,
                      .resizable = (style & 4) != 0,
                      .modal = (style & 8) != 0,
                      .border = (style >> 4) % 3},
                     "Fuzz title");
  const window::WindowEntry* e = window::CurrentWindowEntry();
  Require(e != nullptr, "a window inside the bounds opens");

  Reader in(data + 5, size - 5);
  while (!in.Empty()) Apply(in);

  for (int row = 1; row <= screen::kRows; ++row) {
    for (int col = 1; col <= screen::kCols; ++col) {
      const std::size_t i = static_cast<std::size_t>((row - 1) * screen::kCols + col - 1);
      Require(InWindowReach(*e, row, col) || screen::Cells()[i] == before[i], "nothing is written beyond the window");
    }
  }
  return 0;
}
