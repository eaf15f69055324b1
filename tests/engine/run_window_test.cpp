#include "engine/internal/run_window.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/status_texts.h"
#include "screen/memory_terminal.h"
#include "screen/terminal.h"
#include "window/window.h"

namespace engine {
namespace {

// "LETTER.TXT" listed on the window's first line: its statuses stand on
// row 5 from column 17 + 4 + 10.
constexpr int kRow = 5;
constexpr int kCol = 31;

class RunWindowTest : public ::testing::Test {
 protected:
  RunWindowTest() { window::WindowSystemInit(); }
  // What the terminal was last given, not only what the cells hold.
  std::string Shown(int length) const {
    std::string out;
    for (int i = 0; i < length; ++i)
      out.push_back(static_cast<char>(ts.terminal.shown[(kRow - 1) * 80 + kCol - 1 + i].ch));
    return out;
  }
  screen::TestScreen ts;
};

TEST_F(RunWindowTest, TheSpinnerTurnsInBrightWhiteBesideTheName) {
  RunWindow window;
  window.List("LETTER.TXT");
  for (const char expected : std::string("\\|/\xC4\\|")) {
    window.Turn();
    EXPECT_EQ(ts.terminal.Text(kRow, kCol, 1), std::string(1, expected));
    EXPECT_EQ(ts.terminal.Attr(kRow, kCol), 0x7F);
  }
}

TEST_F(RunWindowTest, WritingChangesShowsAtOnceAndTheCheckMarkErasesIt) {
  RunWindow window;
  window.List("LETTER.TXT");
  window.Turn();
  screen::Flush();  // the terminal has just caught up: the next flush is not due
  window.Writing();
  EXPECT_EQ(Shown(17), status::kWritingChanges);
  EXPECT_EQ(ts.terminal.Attr(kRow, kCol), 0xFA);
  window.Show(outcome::Committed());
  EXPECT_EQ(ts.terminal.Text(kRow, kCol, 18), "\xFB" + std::string(17, ' '));
  EXPECT_EQ(ts.terminal.Attr(kRow, kCol), 0x7F);
  EXPECT_EQ(ts.terminal.Attr(kRow, kCol + 16), 0xFA);
}

}  // namespace
}  // namespace engine
