#include "engine/internal/run_window.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/internal/status_texts.h"
#include "screen/terminal.h"
#include "tests/support/test_screen.h"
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
  screen::TestScreen ts;
};

TEST_F(RunWindowTest, TheSpinnerTurnsInBrightWhiteBesideTheName) {
  RunWindow window;
  window.List("LETTER.TXT");
  for (const char expected : std::string("\\|/\xC4\\|")) {
    window.Turn();
    EXPECT_EQ(ts.terminal.ModelText(kRow, kCol, 1), std::string(1, expected));
    EXPECT_EQ(ts.terminal.ModelAttr(kRow, kCol), 0x7F);
  }
}

TEST_F(RunWindowTest, WritingChangesShowsAtOnceAndTheCheckMarkErasesIt) {
  RunWindow window;
  window.List("LETTER.TXT");
  window.Turn();
  screen::Flush();  // the terminal has just caught up: the next flush is not due
  window.Writing();
  // What the terminal was given, not only what the cells hold.
  EXPECT_EQ(ts.terminal.Text(kRow, kCol, 17), status::kWritingChanges);
  EXPECT_EQ(ts.terminal.Attr(kRow, kCol), 0xFA);
  window.Show(outcome::Committed());
  EXPECT_EQ(ts.terminal.ModelText(kRow, kCol, 18), "\xFB" + std::string(17, ' '));
  EXPECT_EQ(ts.terminal.ModelAttr(kRow, kCol), 0x7F);
  EXPECT_EQ(ts.terminal.ModelAttr(kRow, kCol + 16), 0xFA);
}

// What a status tells must be readable beside an 8.3 name: the window cuts
// every status at its edge.
TEST_F(RunWindowTest, StatusesStandWholeBesideATwelveCharacterName) {
  const std::string kept = std::string(status::kNewTextKeptIn) + "TEMP0001.NEWBAK";
  for (const std::string_view text :
       {status::kBackupInUse, status::kBackupFailed, status::kFileChanged, status::kReadOnly,
        status::kNoSpaceForChanges, status::kTooManyFiles, status::kWriteFailed, status::kInUse,
        status::kNeedsRecovery, status::kRestored, status::kOldTextInBackup, std::string_view(kept)}) {
    RunWindow window;
    window.List("LETTER12.TXT");
    window.Show(outcome::Skipped(text));
    EXPECT_EQ(ts.terminal.ModelText(kRow, 33, static_cast<int>(text.size())), text);
    window::WindowClose(window::WindowCurrent());
  }
}

}  // namespace
}  // namespace engine
