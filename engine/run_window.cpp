/*
 * Draws a run's progress in one bordered window: a line for each name, its status text beside it,
 * and the hit total at the end. List must come first for a name, since it sets the row and column
 * at which Status then prints for Show, Turn and Writing. Report waits for a key and closes the
 * window, so nothing can be listed after it.
 */
#include "engine/internal/run_window.h"

#include <algorithm>

#include "common/vocabulary.h"
#include "screen/cp437.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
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
// When the name went to the last line, the window has scrolled it up a row
// while the cursor stayed below it.
constexpr int kStatusLastRow = kBottom - 1;
constexpr int kStatusGap = 21 - kLeft;  // four blanks between a name and its status

int Open() {
  const int w = window::WindowFindFree();
  window::WindowOpen(w, kTop, kLeft, kBottom, kRight, kTextFg, kTextBg, kFrameFg, kFrameBg, kHighlightFg,
                     common::kFalse, common::kFalse, common::kFalse, common::kTrue, window::kBorderSingle,
                     "Search/Replace");
  window::WindowLocate(1, 1);
  return w;
}

}  // namespace

// Converting before the cut keeps a multi-byte UTF-8 character from being split at the window's
// width of 47.
std::string ShownName(const std::string& foundName) {
  std::string shown = screen::CurrentTerminal().Utf8() ? screen::Utf8ToCp437(foundName) : foundName;
  if (shown.size() > static_cast<std::size_t>(kWidth)) shown.resize(kWidth);
  return shown;
}

RunWindow::RunWindow() : window_(Open()) {}

void RunWindow::List(const std::string& foundName) {
  const std::string shown = ShownName(foundName);
  window::WindowPrint(window::kPrintCut, shown);
  row_ = std::min(screen::Console().row, kStatusLastRow);
  // A 12-character name puts its status at column 33; from 43 characters on the column is 64 or
  // more, past the right edge, and Status prints nothing.
  col_ = kLeft + kStatusGap + static_cast<int>(shown.size());
  // Starting at the last frame makes the first Turn wrap round to frame 0.
  spinner_ = status::kSpinner.size() - 1;
  writing_ = false;
}

void RunWindow::Status(std::string_view text, int attr) const {
  const int room = kRight - col_ + 1;
  if (room <= 0) return;
  const screen::MouseHidden hidden;
  screen::PrintAt(row_, col_, std::string(text.substr(0, static_cast<std::size_t>(room))), attr);
}

void RunWindow::Show(const FileOutcome& outcome) {
  if (outcome.kind == FileOutcome::Kind::kPassedOver) return;
  // "Writing Changes.." is erased before what became of the file shows.
  if (writing_) Status(status::kWritingErased, status::kWritingAttr);
  Status(outcome.text, outcome.attr);
}

void RunWindow::Turn() {
  spinner_ = (spinner_ + 1) % status::kSpinner.size();
  Status(status::kSpinner.substr(spinner_, 1), status::kSpinnerAttr);
  screen::FlushIfDue();
}

void RunWindow::Writing() {
  writing_ = true;
  Status(status::kWritingChanges, status::kWritingAttr);
  // Flushed at once, not when next due, so that the text is out before the caller goes on.
  screen::Flush();
}

void RunWindow::Tick() { screen::FlushIfDue(); }

void RunWindow::Report(std::int32_t totalHits) {
  // A blank stands where a minus sign would: 12 gives " 12", -3 gives "-3".
  std::string number = totalHits >= 0 ? " " : "";
  number += std::to_string(totalHits);
  window::WindowPrint(window::kPrintCut, "        Number of Hits : " + number);
  window::WindowPrint(window::kPrintCut, "         *** Press any key ***");
  screen::KeyWait();
  window::WindowClose(window_);
}

}  // namespace engine
