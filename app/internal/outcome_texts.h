// What stands beside a file's name in the run window: the words and
// colours of what became of the file, and of the work on it meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "engine/commit/file_outcome.h"
#include "engine/run_observer.h"

namespace app {

struct StatusText {
  std::string_view text;
  int attr = 0;
};

// While the file is read, one character of the spinner at a time.
inline constexpr std::string_view kSpinner = "\\|/\xC4";
inline constexpr int kSpinnerAttr = 0x7F;  // bright white on light grey
// While it is written; erased before what became of it shows.
inline constexpr StatusText kWritingChanges = {"Writing Changes..", 0xFA};  // blinking light green on light grey
inline constexpr StatusText kWritingErased = {"                 ", 0xFA};

inline constexpr int kWarning = 0x7C;  // light red on light grey

// What became of the file, or in a preview what would. The outcomes that
// skip it are short enough to stand whole beside a name of twelve
// characters.
constexpr StatusText OutcomeStatus(engine::Outcome what) {
  using engine::Outcome;
  constexpr int kWould = 0x7A;  // light green on light grey, as the commit's "Writing Changes.."
  switch (what) {
    case Outcome::kPassedOver: return {"", 0};  // nothing is shown
    case Outcome::kNotText: return {"Not ASCII, skipped...", kWarning};
    // Longer than the text above: it covers it wholly, as if written over it.
    case Outcome::kBackupEnding: return {"Back-Up file, skipped...", kWarning};
    case Outcome::kNoSpaceForWorkFile: return {"No space for workfile, skipped..", kWarning};
    case Outcome::kNoHits: return {"No hits..", 0x7E};  // yellow on light grey
    case Outcome::kCommitted: return {"\xFB", 0x7F};    // the check mark
    case Outcome::kFileChanged: return {"File changed, skipped..", kWarning};
    case Outcome::kReadOnly: return {"Read-only file, skipped..", kWarning};
    case Outcome::kBackupInUse: return {"Back-Up name in use, skipped..", kWarning};
    case Outcome::kBackupFailed: return {"Back-Up failed, skipped..", kWarning};
    case Outcome::kNoSpaceForChanges: return {"No space for changes, skipped..", kWarning};
    case Outcome::kTooManyFiles: return {"Too many open files, skipped..", kWarning};
    case Outcome::kWriteFailed: return {"Write failed, skipped..", kWarning};
    case Outcome::kInUse: return {"Busy in another run, skipped..", kWarning};
    case Outcome::kNeedsRecovery: return {"Interrupted before, skipped..", kWarning};
    case Outcome::kNoPlaceForRecord: return {"No place for record, skipped..", kWarning};
    case Outcome::kChangedMeanwhile: return {"File changed while written..", kWarning};
    case Outcome::kRestored: return {"Write failed, file restored..", kWarning};
    case Outcome::kOldTextInBackup: return {"Failed, old text in backup..", kWarning};
    case Outcome::kNewTextKeptIn: return {"New text in ", kWarning};  // + the kept copy's name
    case Outcome::kNewTextInFile: return {"Failed, new text in file..", kWarning};
    // What a preview tells in the place of a check mark.
    case Outcome::kWouldCommit: return {" hits..", kWould};  // after the number; " hit.." for one
    case Outcome::kWouldPutBack: return {"Can be put back..", kWould};
    case Outcome::kChangedSinceRun: return {"Changed since the run, skipped..", kWarning};
    case Outcome::kBackupGone: return {"Back-Up gone, skipped..", kWarning};
    case Outcome::kBackupChanged: return {"Back-Up changed, skipped..", kWarning};
    case Outcome::kFileGone: return {"File gone, skipped..", kWarning};
  }
  return {};
}

// Why a folder below the mask's was not entered, beside its path.
constexpr StatusText FolderStatus(engine::FolderTrouble why) {
  using engine::FolderTrouble;
  switch (why) {
    case FolderTrouble::kNoAccess: return {"No access, skipped..", kWarning};
    case FolderTrouble::kTooManyFiles: return {"Too many open files, skipped..", kWarning};
    case FolderTrouble::kChanged: return {"Folder changed, skipped..", kWarning};
    case FolderTrouble::kUnreadable: return {"Not readable, skipped..", kWarning};
  }
  return {};
}

// The whole text of the outcome, a kept copy's name or the hits included.
inline std::string OutcomeText(const engine::FileOutcome& outcome) {
  std::string text(OutcomeStatus(outcome.what).text);
  if (outcome.what == engine::Outcome::kNewTextKeptIn) text += outcome.kept;
  if (outcome.what == engine::Outcome::kWouldCommit) {
    text = std::to_string(outcome.hits) + (outcome.hits == 1 ? " hit.." : text);
  }
  return text;
}

}  // namespace app
