// A plain model of what the screen should show: the desktop, then every
// open window's own cells in stack order, then the top window's shadow.
#pragma once

#include <string>
#include <vector>

#include "screen/text_screen.h"

namespace window::testing {

struct OpenArgs {
  int top = 5, left = 10, bottom = 12, right = 40;
  int textFg = 14, textBg = 1, frameFg = 15, frameBg = 1, highlightFg = 11;
  int movable = 0, closeBox = 0, resizable = 0, modal = 0, border = 1;
  std::string title;
};

// The default window's arguments with this interior.
inline OpenArgs Rect(int top, int left, int bottom, int right) {
  OpenArgs a;
  a.top = top, a.left = left, a.bottom = bottom, a.right = right;
  return a;
}

// WindowOpen with the arguments of an OpenArgs.
void WindowOpenWith(int window, const OpenArgs& args);

class ScreenModel {
 public:
  explicit ScreenModel(const screen::TextScreen& desktop) : desktop_(desktop) {}
  void Open(int window, OpenArgs args);
  void Close(int window);  // 0 closes all
  void ToFront(int window);
  // A character written into the top window at an interior position.
  void Put(int row, int col, char ch);
  screen::TextScreen Paint() const;
  // Open windows from the bottom up.
  std::vector<int> Order() const;

 private:
  struct Drawn {
    int window;
    int top, left, bottom, right;  // frame rectangle
    std::vector<screen::Cell> cells;
  };
  int Find(int window) const;
  screen::TextScreen desktop_;
  std::vector<Drawn> stack_;
  std::vector<OpenArgs> args_;
};

}  // namespace window::testing
