/*
 * Puts a modal question box on the screen, waits until a button is chosen and closes the box
 * again. The position, a free window and the button layout are all checked before anything is
 * opened, so a box that fails a check returns 0 without being drawn. Button ids run from 1 in
 * label order, so the event cycle can return an id directly as the answer.
 */
#include "app/internal/alert_box.h"

#include <array>
#include <cctype>

#include "app/internal/palette.h"
#include "controls/buttons.h"
#include "controls/events.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace app {
namespace {

constexpr int kHighlight = 15;

bool IsCancel(const std::string& label) {
  std::string upper = label;
  // toupper needs an unsigned char value; a label byte above 0x7F would be negative where char is
  // signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "CANCEL";
}

// The box's window with its text lines and the separator above the buttons.
void BoxOpen(int box, int mode, const std::string& text, int top, int left, int bottom, int right, int textFg,
             int textBg, int frameFg, int frameBg) {
  window::WindowOpen(box, top, left, bottom, right, textFg, textBg, frameFg, frameBg, kHighlight,
                     window::WindowStyle{.modal = true}, "");
  const int height = bottom - top + 1;
  window::WindowSeparator(height - 1);
  window::WindowLocate(1, 1);
  // The added bar ends the last line too. Without it find would return npos, bar + 1 would wrap to
  // 0 and the loop would never empty rest. "a||b" prints a, an empty line and b.
  std::string rest = text + "|";
  while (!rest.empty()) {
    const std::size_t bar = rest.find('|');
    window::WindowPrint(mode, rest.substr(0, bar));
    rest.erase(0, bar + 1);
  }
}

void ButtonsOpen(const std::array<const std::string*, 3>& labels, const AlertLayout& layout, int row) {
  for (int b = 0; b < layout.buttons; ++b) {
    int state = b == 0 ? controls::kButtonDefault : controls::kButtonNormal;
    controls::ButtonOpen(b + 1, state, *labels[b], row, layout.columns[b], 0, 0, controls::kCommandButton);
  }
}

// The event cycle: the number of the button chosen, or 0 for Esc without a
// CANCEL button.
int ButtonChoose(const std::array<const std::string*, 3>& labels, int n) {
  int focus = 1;
  int scratchOffset = 0;
  // The old button goes back to normal before focus changes; afterwards its number would be lost
  // and two buttons would look like the default.
  auto moveFocus = [&](int next) {
    controls::ButtonSetState(focus, controls::kButtonNormal);
    focus = next;
    controls::ButtonSetState(focus, controls::kButtonDefault);
  };
  for (;;) {
    controls::WindowDo(focus, 0, scratchOffset);
    switch (controls::WindowEventInfo(controls::kInfoEvent)) {
      case controls::kEventButton:
        return controls::WindowEventInfo(controls::kInfoButton);
      case controls::kEventEnter:
      case controls::kEventSpace:
        return focus;
      case controls::kEventTab:
      case controls::kEventRight:
        moveFocus(focus % n + 1);
        break;
      case controls::kEventBackTab:
      case controls::kEventLeft:
        // Adding n keeps the left side of % from going negative: with three buttons and focus 1,
        // (3 + 1 - 2) % 3 + 1 wraps to 3.
        moveFocus((n + focus - 2) % n + 1);
        break;
      case controls::kEventEscape: {
        int result = 0;
        for (int b = 0; b < 3; ++b) {
          // Dropped labels are empty and never match; if several labels match, the last one wins.
          if (IsCancel(*labels[b])) result = b + 1;
        }
        return result;
      }
      default:
        break;
    }
  }
}

}  // namespace

AlertLayout AlertLayoutOf(const std::array<std::string, 3>& labels, int width, int height) {
  AlertLayout layout;
  int needed = 3;
  int lengths = 0;
  for (const std::string& label : labels) {
    if (label.empty()) continue;
    // Four columns of button edge and three of gap for each label, plus the 3 that needed starts
    // with, so a layout that passes the test has gaps of at least three.
    needed += static_cast<int>(label.size()) + 7;
    lengths += static_cast<int>(label.size());
    ++layout.buttons;
  }
  if (needed > width || height < 3) return {};
  const int n = layout.buttons;
  const int gap = (width - (lengths + 4 * n)) / (n + 1);
  const int len1 = static_cast<int>(labels[0].size());
  const int len2 = static_cast<int>(labels[1].size());
  // One "Ok" in a width of 36 has a gap of (36 - 6) / 2 = 15 and starts at column 16. "Ja" and
  // "Nee" in 51 have a gap of 38 / 3 = 12 and start at 13 and 31.
  layout.columns = {gap + 1, len1 + 2 * gap + 5, len1 + len2 + 3 * gap + 9};
  return layout;
}

int AlertBox(int mode, const std::string& text, int top, int left, int bottom, int right, int textFg, int textBg,
             int frameFg, int frameBg, std::string& label1, std::string& label2, std::string& label3) {
  if (top < 2 || bottom > screen::kRows || left < 1 || right > screen::kCols) return 0;
  if (label1.empty()) {
    label1 = "OK";
    label2.clear();
    label3.clear();
  }
  // From here the non-empty labels come first, so the button count also serves as the index limit
  // in ButtonsOpen.
  if (label2.empty()) label3.clear();
  const int box = window::WindowFindFree();
  if (box == 0) return 0;
  const int height = bottom - top + 1;
  const AlertLayout layout = AlertLayoutOf({label1, label2, label3}, right - left + 1, height);
  if (layout.buttons == 0) return 0;
  const std::array<const std::string*, 3> labels = {&label1, &label2, &label3};
  BoxOpen(box, mode, text, top, left, bottom, right, textFg, textBg, frameFg, frameBg);
  ButtonsOpen(labels, layout, height);
  const int result = ButtonChoose(labels, layout.buttons);
  window::WindowClose(box);
  return result;
}

void ShowMessage(const std::string& text) {
  const Palette p = PaletteRed();
  std::string ok = "Ok", none2, none3;
  AlertBox(window::kPrintCentre, text, 12, 22, 16, 57, p.textFg, p.textBg, p.frameFg, p.frameBg, ok, none2, none3);
}

}  // namespace app
