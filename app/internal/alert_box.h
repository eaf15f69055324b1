// Every message and question of the program: a modal box of text lines
// ('|' separates them) above one to three command buttons.
#pragma once

#include <array>
#include <string>

namespace app {

// The number (1-3) of the button chosen, or 0 when the box did not fit or
// was left with Esc and no button is labelled CANCEL. An empty label 1
// becomes "OK"; labels after an empty one are dropped.
int AlertBox(int mode, const std::string& text, int top, int left, int bottom, int right, int textFg, int textBg,
             int frameFg, int frameBg, std::string& label1, std::string& label2, std::string& label3);

// Where a box puts its buttons: equal gaps before, between and after them,
// each button four columns wider than its label. buttons is 0 when the box
// does not fit them (or is under three rows high).
struct AlertLayout {
  int buttons = 0;
  std::array<int, 3> columns{};  // window-relative first columns
};
// labels as AlertBox keeps them (none after an empty one); the interior's
// width and height.
AlertLayout AlertLayoutOf(const std::array<std::string, 3>& labels, int width, int height);

// A red box with one "Ok" button.
void ShowMessage(const std::string& text);

}  // namespace app
