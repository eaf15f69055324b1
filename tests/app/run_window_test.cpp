#include "app/internal/run_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/internal/outcome_texts.h"
#include "screen/clock.h"
#include "screen/terminal.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace app {
namespace {

using engine::FileOutcome;
using engine::Outcome;

// "LETTER.TXT" listed on the window's first line: its statuses stand on
// row 5 from column 17 + 4 + 10.
constexpr int kRow = 5;
constexpr int kCol = 31;

class RunWindowTest : public ::testing::Test {
 protected:
  RunWindowTest() {
    window::WindowSystemInit();
    run.Begin();
  }
  screen::TestScreen ts;
  RunWindow run;
};

TEST_F(RunWindowTest, TheSpinnerTurnsInBrightWhiteBesideTheName) {
  run.List("LETTER.TXT");
  for (const char expected : std::string("\\|/\xC4\\|")) {
    run.Turn();
    EXPECT_EQ(ts.terminal.ModelText(kRow, kCol, 1), std::string(1, expected));
    EXPECT_EQ(ts.terminal.ModelAttr(kRow, kCol), 0x7F);
  }
}

TEST_F(RunWindowTest, WritingChangesShowsAtOnceAndTheCheckMarkErasesIt) {
  run.List("LETTER.TXT");
  run.Turn();
  screen::Flush();  // the terminal has just caught up: the next flush is not due
  run.Writing();
  // What the terminal was given, not only what the cells hold.
  EXPECT_EQ(ts.terminal.Text(kRow, kCol, 17), kWritingChanges.text);
  EXPECT_EQ(ts.terminal.Attr(kRow, kCol), 0xFA);
  run.Show({Outcome::kCommitted});
  EXPECT_EQ(ts.terminal.ModelText(kRow, kCol, 18), "\xFB" + std::string(17, ' '));
  EXPECT_EQ(ts.terminal.ModelAttr(kRow, kCol), 0x7F);
  EXPECT_EQ(ts.terminal.ModelAttr(kRow, kCol + 16), 0xFA);
}

// A status may run over the right frame line (column 64), never past it;
// a name too long for it is cut, with a mark, as little as it must be.
TEST_F(RunWindowTest, EveryStatusStandsWholeBesideNamesOfAnyLength) {
  constexpr int kLastCol = 64;
  std::vector<FileOutcome> outcomes = {{.what = Outcome::kNewTextKeptIn, .kept = "TEMP0001.NEWBAK"}};
  for (const Outcome what :
       {Outcome::kNoSpaceForWorkFile, Outcome::kNoHits, Outcome::kCommitted, Outcome::kNotText,
        Outcome::kBackupEnding, Outcome::kBackupInUse, Outcome::kBackupFailed, Outcome::kFileChanged,
        Outcome::kReadOnly, Outcome::kNoSpaceForChanges, Outcome::kTooManyFiles, Outcome::kWriteFailed,
        Outcome::kInUse, Outcome::kNeedsRecovery, Outcome::kNoPlaceForRecord, Outcome::kChangedMeanwhile,
        Outcome::kRestored, Outcome::kOldTextInBackup, Outcome::kNewTextInFile}) {
    outcomes.push_back({what});
  }
  for (const int length : {12, 30, 44, 47}) {
    std::string name;
    for (int i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    for (const FileOutcome& o : outcomes) {
      const std::string beyond = ts.terminal.ModelText(kRow, kLastCol + 1, 16);
          run.List(name);
      run.Show(o);
      const std::string text = OutcomeText(o);
      const int size = static_cast<int>(text.size());
      const std::string what = std::to_string(length) + " characters, \"" + text + "\"";
      const std::string row = ts.terminal.ModelText(kRow, 17, kLastCol - 17 + 1);
      const std::size_t at = row.rfind("    " + text);
      ASSERT_NE(at, std::string::npos) << what << ": " << row;
      const int nameCells = static_cast<int>(at);
      EXPECT_LE(17 + nameCells + 4 + size - 1, kLastCol) << what;
      EXPECT_EQ(ts.terminal.ModelAttr(kRow, 17 + nameCells + 4), OutcomeStatus(o.what).attr) << what;
      if (nameCells == length) {
        EXPECT_EQ(row.substr(0, at), name) << what;
      } else {
        EXPECT_EQ(row.substr(0, at), name.substr(0, at - 1) + "\xAF") << what;
        EXPECT_EQ(17 + nameCells + 4 + size - 1, kLastCol) << what << ": cut no more than it must be";
      }
      EXPECT_EQ(ts.terminal.ModelText(kRow, kLastCol + 1, 16), beyond) << what;
      window::WindowClose(window::WindowCurrent());
      run.Begin();
    }
  }
}

// The example of the space rule: a 12-character name and its status, from
// column 33 over the frame line at 64.
TEST_F(RunWindowTest, NoSpaceBesideATwelveCharacterNameRunsToTheFrame) {
  run.List("LETTER12.TXT");
  run.Show({Outcome::kNoSpaceForWorkFile});
  EXPECT_EQ(ts.terminal.ModelText(kRow, 17, 48), "LETTER12.TXT    No space for workfile, skipped..");
}

// The spinner, "Writing Changes.." and the check mark each want their own
// room: the name is cut for the longest and gets back what the last leaves.
TEST_F(RunWindowTest, ALongNameGivesWayWhileChangesAreWritten) {
  const std::string name = std::string(40, 'n') + ".letter";
  run.List(name);
  run.Turn();
  EXPECT_EQ(ts.terminal.ModelText(kRow, 17, 48), name.substr(0, 42) + "\xAF    \\");
  run.Writing();
  EXPECT_EQ(ts.terminal.ModelText(kRow, 17, 48), name.substr(0, 26) + "\xAF    Writing Changes..");
  run.Show({Outcome::kCommitted});
  EXPECT_EQ(ts.terminal.ModelText(kRow, 17, 48), name.substr(0, 42) + "\xAF    \xFB");
}

// Paced, the user is given the ticks with the screen shown; unpaced, no
// time passes and the terminal is given the screen only when it is due.
TEST_F(RunWindowTest, AnUnpacedWindowLetsThePausesPassAndKeepsTheTerminalUp) {
  run.List("LETTER.TXT");
  std::int64_t start = ts.clock.NowMs();
  run.Pause(6);
  EXPECT_GE(ts.clock.NowMs() - start, static_cast<std::int64_t>(5 * 1000 / screen::kTicksPerSecond));
  EXPECT_EQ(ts.terminal.Text(kRow, 17, 10), "LETTER.TXT");
  window::WindowClose(window::WindowCurrent());

  RunWindow unpaced(Pacing::kUnpaced);
  unpaced.Begin();
  screen::Flush();
  unpaced.List("LETTER.TXT");
  start = ts.clock.NowMs();
  unpaced.Pause(6);
  EXPECT_EQ(ts.clock.NowMs(), start);
  EXPECT_EQ(ts.terminal.Text(kRow, 17, 10), std::string(10, ' ')) << "just flushed: not due yet";
  ts.clock.Advance(30);
  unpaced.Pause(3);
  EXPECT_EQ(ts.clock.NowMs(), start + 30);
  EXPECT_EQ(ts.terminal.Text(kRow, 17, 10), "LETTER.TXT");
}

}  // namespace
}  // namespace app
