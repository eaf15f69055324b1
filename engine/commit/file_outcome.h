// What became of a file of a run: what happened, with what the one who
// shows it needs to say so. The words are the observer's.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

enum class Outcome {
  kPassedOver,          // the work file's name: nothing is shown
  kNotText,             // by its name or its content
  kBackupEnding,        // not text by its name, which is a backup's
  kNoSpaceForWorkFile,  // no room for the work file: untouched
  kNoHits,              // untouched
  kCommitted,           // holds its new text, with its hits
  // Untouched, or a failed write that left the old text: why.
  kFileChanged,
  kReadOnly,
  kBackupInUse,
  kBackupFailed,
  kNoSpaceForChanges,
  kTooManyFiles,
  kWriteFailed,
  kInUse,  // busy in another run
  kNeedsRecovery,
  kNoPlaceForRecord,
  // Another program wrote to the file or cut it while its new text went
  // in: it holds the whole old text again (without backups the new one),
  // and what that program appended.
  kChangedMeanwhile,
  kRestored,  // the overwrite failed; the old text is put back
  // May be damaged: where its whole text is.
  kOldTextInBackup,
  kNewTextKeptIn,  // the kept copy's name
  // Holds its whole new text, flushed, with its hits, but a flush that
  // ends its commit failed: its record stays open for the next start.
  kNewTextInFile,
  // A preview's: what a run would do, with nothing written.
  kWouldCommit,   // the hits it would replace
  kWouldPutBack,  // an undo would give the file its backup's text
  // Left alone by an undo, nothing of theirs written: the file holds other
  // than the run wrote, its backup is gone or holds other than it kept, or
  // the file is gone.
  kChangedSinceRun,
  kBackupGone,
  kBackupChanged,
  kFileGone,
};

struct FileOutcome {
  Outcome what = Outcome::kPassedOver;
  std::int64_t hits = 0;  // the replacements, when the file holds its new text or a preview counts them
  std::string kept = {};  // the kept copy's name, when the new text is in it
};

}  // namespace engine
