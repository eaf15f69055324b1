/*
 * Builds the expected screen from stored window cells, for comparison with what the window code
 * left on the real one. stack_ and args_ run in parallel from the bottom window to the top one, so
 * each change to one is made to the other. Screen rows and columns count from 1, and the frame
 * characters come from BorderStyleString.
 */
#include "tests/window/screen_model.h"

#include <algorithm>

#include "window/window.h"
#include "window/window_output.h"

namespace window::testing {
namespace {

// Background in bits 4 to 6, foreground in the low four: Attr(15, 1) is 0x1F.
std::uint8_t Attr(int fg, int bg) { return static_cast<std::uint8_t>((bg & 7) << 4 | (fg & 15)); }

// Any border other than 1 or 2 adds nothing, and a sum of 0 becomes 99. Modal is left out, as it
// changes only the sign, which the border string ignores.
int StyleOf(const OpenArgs& a) {
  int style = (a.movable ? 1 : 0) + (a.closeBox ? 2 : 0) + (a.resizable ? 4 : 0) + (a.border == 1 ? 8 : 0) +
              (a.border == 2 ? 16 : 0);
  return style == 0 ? 99 : style;
}

}  // namespace

void WindowOpenWith(int window, const OpenArgs& a) {
  WindowOpen(window, a.top, a.left, a.bottom, a.right, a.textFg, a.textBg, a.frameFg, a.frameBg, a.highlightFg,
             {.movable = a.movable != 0,
              .closeBox = a.closeBox != 0,
              .resizable = a.resizable != 0,
              .modal = a.modal != 0,
              .border = a.border},
             a.title);
}

int ScreenModel::Find(int window) const {
  for (std::size_t i = 0; i < stack_.size(); ++i) {
    if (stack_[i].window == window) return static_cast<int>(i);
  }
  return -1;
}

void ScreenModel::Open(int window, OpenArgs a) {
  if (a.top > a.bottom) std::swap(a.top, a.bottom);
  if (a.left > a.right) std::swap(a.left, a.right);
  // The limits leave room for the frame one cell outside: rows 2 to 25, columns 1 to 80. The test
  // follows the swaps and precedes Close, so a refused open leaves a window already in that slot
  // alone.
  if (window < 1 || window > 10 || a.left < 2 || a.top < 3 || a.right > 79 || a.bottom > 24) return;
  Close(window);
  Drawn d{window, a.top - 1, a.left - 1, a.bottom + 1, a.right + 1, {}};
  const std::string b = BorderStyleString(StyleOf(a));
  const int w = d.right - d.left + 1;
  const std::uint8_t frame = Attr(a.frameFg, a.frameBg);
  for (int row = d.top; row <= d.bottom; ++row) {
    // Picks a row of three in the border string; offset picks within it. The bottom right corner
    // is 6 + 2 = 8, and every interior cell is 3 + 1 = 4.
    const int part = row == d.top ? 0 : row == d.bottom ? 6 : 3;
    for (int col = d.left; col <= d.right; ++col) {
      const int offset = col == d.left ? 0 : col == d.right ? 2 : 1;
      d.cells.push_back({static_cast<std::uint8_t>(b[part + offset]), frame});
    }
  }
  std::string title = a.title.substr(0, 15);
  // A title of blanks gives npos, and npos + 1 wraps to 0, so the whole string is erased.
  title.erase(title.find_last_not_of(' ') + 1);
  if (!title.empty()) {
    const int inner = w - 2;
    const int length = static_cast<int>(title.size());
    std::string shown = " " + title + " ";
    int col = a.left;
    // A title of 10 in 41 columns from column 20 starts at 19 + 15 = 34, counting its leading
    // space. When title and spaces fill the width or more, it starts at the left edge and resize
    // can only cut.
    if (length + 2 < inner) {
      col = a.left - 1 + (inner - length) / 2;
    } else {
      shown.resize(inner);
    }
    for (char ch : shown) d.cells[col++ - d.left] = {static_cast<std::uint8_t>(ch), Attr(a.highlightFg, a.frameBg)};
  }
  stack_.push_back(std::move(d));
  args_.push_back(a);
}

void ScreenModel::Close(int window) {
  if (window == 0) {
    stack_.clear();
    args_.clear();
    return;
  }
  const int i = Find(window);
  if (i < 0) return;
  stack_.erase(stack_.begin() + i);
  args_.erase(args_.begin() + i);
}

void ScreenModel::ToFront(int window) {
  const int i = Find(window);
  if (i < 0) return;
  // Moves the window to the end and shifts those above it down by one, keeping their order: 1, 2,
  // 3 with 1 raised becomes 2, 3, 1.
  std::rotate(stack_.begin() + i, stack_.begin() + i + 1, stack_.end());
  std::rotate(args_.begin() + i, args_.begin() + i + 1, args_.end());
}

void ScreenModel::Put(int row, int col, char ch) {
  if (stack_.empty()) return;
  Drawn& d = stack_.back();
  const OpenArgs& a = args_.back();
  const int w = d.right - d.left + 1;
  // The frame takes row 0 and column 0 of the cells, so interior positions counted from 1 need no
  // adjustment.
  d.cells[row * w + col] = {static_cast<std::uint8_t>(ch), Attr(a.textFg, a.textBg)};
}

std::vector<int> ScreenModel::Order() const {
  std::vector<int> order;
  for (const Drawn& d : stack_) order.push_back(d.window);
  return order;
}

screen::TextScreen ScreenModel::Paint() const {
  screen::TextScreen out = desktop_;
  auto at = [&out](int row, int col) -> screen::Cell& { return out[(row - 1) * screen::kCols + col - 1]; };
  for (const Drawn& d : stack_) {
    const int w = d.right - d.left + 1;
    for (int row = d.top; row <= d.bottom; ++row) {
      for (int col = d.left; col <= d.right; ++col) at(row, col) = d.cells[(row - d.top) * w + (col - d.left)];
    }
  }
  if (stack_.empty()) return out;
  // The frame moved one down and two right, outside the frame, cut at the screen's edge.
  const Drawn& top = stack_.back();
  // For interior 5,10 to 12,40 the frame ends at row 13, column 41, which leaves columns 42 and 43
  // and row 14. Only the attribute changes; the characters stay.
  for (int row = top.top + 1; row <= std::min(top.bottom + 1, screen::kRows); ++row) {
    for (int col = top.left + 2; col <= std::min(top.right + 2, screen::kCols); ++col) {
      if (row > top.bottom || col > top.right) at(row, col).attr = 8;
    }
  }
  return out;
}

}  // namespace window::testing
