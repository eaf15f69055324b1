#include "engine/run_window.h"

#include <algorithm>

#include "screen/cp437.h"
#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace engine {
namespace {

constexpr int kTop = 5, kLeft = 17, kBottom = 18, kRight = 63;
constexpr int kWidth = kRight - kLeft + 1;
// Black on light grey, as the monochrome palette gives it.
constexpr int kTextFg = 0, kTextBg = 7, kFrameFg = 0, kFrameBg = 7, kHighlightFg = 15;

}  // namespace

int SearchReplaceWindowOpen() {
  const int w = window::WindowFindFree();
  window::WindowOpen(w, kTop, kLeft, kBottom, kRight, kTextFg, kTextBg, kFrameFg, kFrameBg, kHighlightFg,
                     screen::kFalse, screen::kFalse, screen::kFalse, screen::kTrue, window::kBorderSingle,
                     "Search/Replace");
  window::WindowLocate(1, 1);
  return w;
}

std::string ShownName(const std::string& foundName) {
  std::string shown = screen::CurrentTerminal().Utf8() ? screen::Utf8ToCp437(foundName) : foundName;
  if (shown.size() > static_cast<std::size_t>(kWidth)) shown.resize(kWidth);
  return shown;
}

void SearchReplaceWindowList(const std::string& shownName) { window::WindowPrint(window::kPrintCut, shownName); }

int StatusRow() { return std::min(screen::Console().row, kStatusLastRow); }

int StatusColumn(const std::string& shownName) { return kStatusGap + static_cast<int>(shownName.size()); }

void HitReport(int window, std::int32_t totalHits) {
  std::string number = totalHits >= 0 ? " " : "";
  number += std::to_string(totalHits);
  window::WindowPrint(window::kPrintCut, "        Number of Hits : " + number);
  window::WindowPrint(window::kPrintCut, "         *** Press any key ***");
  screen::KeyWait();
  window::WindowClose(window);
}

}  // namespace engine
