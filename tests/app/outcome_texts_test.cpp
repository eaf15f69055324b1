#include "app/internal/outcome_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace app {
namespace {

using engine::FileOutcome;
using engine::Outcome;

TEST(OutcomeTexts, EveryOutcomeShowsItsOwnWordsInItsOwnColour) {
  constexpr int kWarning = 0x7C;
  struct Case {
    Outcome what;
    const char* text;
    int attr;
    const char* kept = "";
    std::int64_t hits = 0;
  };
  for (const Case& c : {
           Case{Outcome::kPassedOver, "", 0},
           {Outcome::kNotText, "Not ASCII, skipped...", kWarning},
           {Outcome::kBackupEnding, "Back-Up file, skipped...", kWarning},
           {Outcome::kNoSpaceForWorkFile, "No space for workfile, skipped..", kWarning},
           {Outcome::kNoHits, "No hits..", 0x7E},
           {Outcome::kCommitted, "\xFB", 0x7F},
           {Outcome::kFileChanged, "File changed, skipped..", kWarning},
           {Outcome::kReadOnly, "Read-only file, skipped..", kWarning},
           {Outcome::kBackupInUse, "Back-Up name in use, skipped..", kWarning},
           {Outcome::kBackupFailed, "Back-Up failed, skipped..", kWarning},
           {Outcome::kNoSpaceForChanges, "No space for changes, skipped..", kWarning},
           {Outcome::kTooManyFiles, "Too many open files, skipped..", kWarning},
           {Outcome::kWriteFailed, "Write failed, skipped..", kWarning},
           {Outcome::kInUse, "Busy in another run, skipped..", kWarning},
           {Outcome::kNeedsRecovery, "Interrupted before, skipped..", kWarning},
           {Outcome::kNoPlaceForRecord, "No place for record, skipped..", kWarning},
           {Outcome::kChangedMeanwhile, "File changed while written..", kWarning},
           {Outcome::kRestored, "Write failed, file restored..", kWarning},
           {Outcome::kOldTextInBackup, "Failed, old text in backup..", kWarning},
           {Outcome::kNewTextKeptIn, "New text in TEMP0001.NEWBAK", kWarning, "TEMP0001.NEWBAK"},
           {Outcome::kNewTextInFile, "Failed, new text in file..", kWarning},
           {Outcome::kWouldCommit, "12 hits..", 0x7A, "", 12},
           {Outcome::kWouldCommit, "1 hit..", 0x7A, "", 1},
           {Outcome::kWouldPutBack, "Can be put back..", 0x7A},
           {Outcome::kChangedSinceRun, "Changed since the run, skipped..", kWarning},
           {Outcome::kBackupGone, "Back-Up gone, skipped..", kWarning},
           {Outcome::kBackupChanged, "Back-Up changed, skipped..", kWarning},
           {Outcome::kFileGone, "File gone, skipped..", kWarning},
       }) {
    EXPECT_EQ(OutcomeText(FileOutcome{c.what, c.hits, c.kept}), c.text) << c.text;
    EXPECT_EQ(OutcomeStatus(c.what).attr, c.attr) << c.text;
    // Whole beside a name of twelve characters, up to the window's frame.
    if (c.what != Outcome::kNewTextKeptIn) {
      EXPECT_LE(std::string(c.text).size(), 32u) << c.text;
    }
  }
}

TEST(OutcomeTexts, AFolderNotEnteredShowsWhy) {
  using engine::FolderTrouble;
  struct Case {
    FolderTrouble why;
    const char* text;
  };
  for (const Case& c : {Case{FolderTrouble::kNoAccess, "No access, skipped.."},
                        {FolderTrouble::kTooManyFiles, "Too many open files, skipped.."},
                        {FolderTrouble::kChanged, "Folder changed, skipped.."},
                        {FolderTrouble::kUnreadable, "Not readable, skipped.."}}) {
    EXPECT_EQ(FolderStatus(c.why).text, c.text);
    EXPECT_EQ(FolderStatus(c.why).attr, 0x7C) << c.text;
  }
}

}  // namespace
}  // namespace app
