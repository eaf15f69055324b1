// A run in a temporary directory that is the current one, drawn on the
// in-memory screen: the screen as the report stood when it waited for its
// key, and the desktop to compare with after.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/internal/run_window.h"
#include "common/vocabulary.h"
#include "engine/run_search_replace.h"
#include "engine/run_undo.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace app {

class Run : public ::testing::Test {
 protected:
  Run() {
    window::WindowSystemInit();
    // The report waits for one key; keep the screen as it stood then.
    ts.terminal.onIdle = [this] {
      if (report) throw screen::ScriptExhausted{};
      report = screen::Cells();
      ts.terminal.PushKeys("k");
    };
  }
  std::string Text(int row, int col, int length) const {
    std::string out;
    for (int i = 0; i < length; ++i) out.push_back(static_cast<char>((*report)[(row - 1) * 80 + col - 1 + i].ch));
    return out;
  }
  // A run drawn in its window; the report is that of the last run.
  engine::RunEnd RunDrawn(const std::string& search, const std::string& replace, const std::string& mask,
                          std::int32_t count, int makeBackups, engine::RunMode mode = engine::RunMode::kCommit,
                          engine::Reach reach = engine::Reach::kFolder) {
    report.reset();
    RunWindow shown;
    return engine::RunSearchReplace(search, replace, mask, count, makeBackups, shown, reach, mode);
  }
  // An undo drawn in its window.
  engine::RunEnd UndoDrawn(const std::string& mask = "", engine::RunMode mode = engine::RunMode::kCommit) {
    report.reset();
    RunWindow shown(Pacing::kPaced, mode == engine::RunMode::kPreview ? Tally::kToPutBack : Tally::kPutBack);
    return engine::RunUndo(mask, mode, shown);
  }
  int Attr(int row, int col) const { return (*report)[(row - 1) * 80 + col - 1].attr; }
  // The screen as a desktop of letters in many colours, so that any cell a
  // run leaves changed shows.
  static void PaintDesktop() {
    for (int row = 1; row <= screen::kRows; ++row) {
      std::string line;
      for (int col = 1; col <= screen::kCols; ++col) line += static_cast<char>('A' + (row + col) % 26);
      screen::PrintAt(row, 1, line, 0x10 * (row % 8) + 0x0E);
    }
  }
  // "" when the screen holds `expected`, else where it first differs.
  static std::string DifferenceFrom(const screen::TextScreen& expected) {
    const screen::TextScreen& now = screen::Cells();
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i] == expected[i]) continue;
      return "row " + std::to_string(i / screen::kCols + 1) + " column " + std::to_string(i % screen::kCols + 1) +
             ": '" + static_cast<char>(now[i].ch) + "' instead of '" + static_cast<char>(expected[i].ch) + "'";
    }
    return "";
  }
  engine::testing::TempDir dir;
  engine::testing::StateHome state{dir.Path(".state")};
  screen::TestScreen ts;
  std::optional<screen::TextScreen> report;
};

}  // namespace app
