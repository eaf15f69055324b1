#include "app/internal/run_window.h"

#include <algorithm>

#include "app/internal/outcome_texts.h"
#include "common/vocabulary.h"
#include "screen/clock.h"
#include "screen/locale_text.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace app {
namespace {

constexpr int kTop = 5, kLeft = 17, kBottom = 18, kRight = 63;
constexpr int kWidth = kRight - kLeft + 1;
// Black on light grey, as the monochrome palette gives it.
constexpr int kTextFg = 0, kTextBg = 7, kFrameFg = 0, kFrameBg = 7, kHighlightFg = 15;
constexpr int kTextAttr = kTextBg * 16 + kTextFg;
// When the name went to the last line, the window has scrolled it up a row
// while the cursor stayed below it.
constexpr int kStatusLastRow = kBottom - 1;
constexpr int kStatusGap = 21 - kLeft;  // four blanks between a name and its status
// A status may run over the right frame line, never past it.
constexpr int kStatusLastCol = kRight + 1;
constexpr int kNameAndStatusRoom = kStatusLastCol - kLeft + 1 - kStatusGap;
constexpr char kCutMark = '\xAF';  // "»": the name goes on

int Open(Tally tally) {
  const int w = window::WindowFindFree();
  window::WindowOpen(w, kTop, kLeft, kBottom, kRight, kTextFg, kTextBg, kFrameFg, kFrameBg, kHighlightFg,
                     window::WindowStyle{.modal = true}, tally == Tally::kHits ? "Search/Replace" : "Undo");
  window::WindowLocate(1, 1);
  return w;
}

// The report's line with the total: signed, with a blank before a number
// from 0 up.
std::string TotalLine(Tally tally, std::int32_t total) {
  std::string number = total >= 0 ? " " : "";
  number += std::to_string(total);
  switch (tally) {
    case Tally::kHits: return "        Number of Hits : " + number;
    case Tally::kPutBack: return total == 0 ? "        Nothing to undo here.." : "        Files put back : " + number;
    case Tally::kToPutBack: return total == 0 ? "        Nothing to undo here.." : "     Files to put back : " + number;
  }
  return "";
}

// The name as it is shown: in the screen's code page and cut at the width.
std::string ShownName(const std::string& foundName) {
  std::string shown = screen::ToScreenText(foundName);
  if (shown.size() > static_cast<std::size_t>(kWidth)) shown.resize(kWidth);
  return shown;
}

}  // namespace

void RunWindow::Begin() { window_ = Open(tally_); }

void RunWindow::List(const std::string& foundName) {
  name_ = ShownName(foundName);
  window::WindowPrint(window::kPrintCut, name_);
  row_ = std::min(screen::Console().row, kStatusLastRow);
  nameCells_ = static_cast<int>(name_.size());
  spinner_ = kSpinner.size() - 1;
  writing_ = false;
}

void RunWindow::NameFit(std::size_t statusLength) {
  const int room = std::max(kNameAndStatusRoom - static_cast<int>(statusLength), 1);
  const int cells = std::min(static_cast<int>(name_.size()), room);
  if (cells == nameCells_) return;
  nameCells_ = cells;
  std::string shown = name_.substr(0, static_cast<std::size_t>(cells));
  if (shown.size() < name_.size()) shown.back() = kCutMark;
  // The blanks clear what stood where the name ended before; the status
  // that follows covers the rest.
  screen::PrintAt(row_, kLeft, shown + std::string(kStatusGap, ' '), kTextAttr);
}

void RunWindow::Status(std::string_view text, int attr) {
  const screen::MouseHidden hidden;
  NameFit(text.size());
  const int col = kLeft + nameCells_ + kStatusGap;
  const std::size_t room = static_cast<std::size_t>(kStatusLastCol - col + 1);
  screen::PrintAt(row_, col, std::string(text.substr(0, room)), attr);
}

void RunWindow::Show(const engine::FileOutcome& outcome) {
  if (outcome.what == engine::Outcome::kPassedOver) return;
  // "Writing Changes.." is erased before what became of the file shows.
  if (writing_) Status(kWritingErased.text, kWritingErased.attr);
  Status(OutcomeText(outcome), OutcomeStatus(outcome.what).attr);
}

void RunWindow::ListUnopened(const std::string& folder, engine::FolderTrouble why) {
  List(folder);
  const StatusText status = FolderStatus(why);
  Status(status.text, status.attr);
}

void RunWindow::Turn() {
  spinner_ = (spinner_ + 1) % kSpinner.size();
  Status(kSpinner.substr(spinner_, 1), kSpinnerAttr);
  screen::FlushIfDue();
}

void RunWindow::Writing() {
  writing_ = true;
  Status(kWritingChanges.text, kWritingChanges.attr);
  screen::Flush();
}

void RunWindow::Tick() { screen::FlushIfDue(); }

void RunWindow::Pause(int ticks) {
  if (pacing_ == Pacing::kUnpaced) {
    screen::FlushIfDue();
    return;
  }
  screen::WaitTicks(ticks);
}

void RunWindow::Report(std::int32_t total) {
  window::WindowPrint(window::kPrintCut, TotalLine(tally_, total));
  window::WindowPrint(window::kPrintCut, "         *** Press any key ***");
  screen::KeyWait();
  window::WindowClose(window_);
}

}  // namespace app
