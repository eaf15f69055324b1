// What became of a file, as the run window shows it beside the file's name:
// the outcome, its status text and attribute.
#pragma once

#include <string>
#include <string_view>

namespace engine {

namespace status {

inline constexpr int kSpinnerAttr = 0x7F;  // bright white on light grey
inline constexpr int kWarningAttr = 0x7C;  // light red on light grey
inline constexpr int kNoHitsAttr = 0x7E;   // yellow on light grey
inline constexpr int kWritingAttr = 0xFA;  // blinking light green on light grey
inline constexpr int kDoneAttr = 0x7F;

inline constexpr std::string_view kSpinner = "\\|/\xC4";
inline constexpr std::string_view kNoSpaceForWorkFile = "No space for workfile, skipped..";
inline constexpr std::string_view kNoHits = "No hits..";
inline constexpr std::string_view kWritingChanges = "Writing Changes..";
inline constexpr std::string_view kWritingErased = "                 ";
inline constexpr std::string_view kCheckMark = "\xFB";
inline constexpr std::string_view kNotText = "Not ASCII, skipped...";
inline constexpr std::string_view kBackupEnding = "Back-Up file, skipped...";

// Outcomes that leave the file as it was, or a failed write; short enough
// to stand whole beside a name of twelve characters.
inline constexpr std::string_view kBackupInUse = "Back-Up name in use, skipped..";
inline constexpr std::string_view kBackupFailed = "Back-Up failed, skipped..";
inline constexpr std::string_view kFileChanged = "File changed, skipped..";
inline constexpr std::string_view kReadOnly = "Read-only file, skipped..";
inline constexpr std::string_view kNoSpaceForChanges = "No space for changes, skipped..";
inline constexpr std::string_view kTooManyFiles = "Too many open files, skipped..";
inline constexpr std::string_view kWriteFailed = "Write failed, skipped..";
inline constexpr std::string_view kInUse = "Busy in another run, skipped..";
inline constexpr std::string_view kNeedsRecovery = "Interrupted before, skipped..";
inline constexpr std::string_view kNoPlaceForRecord = "No place for record, skipped..";
// Another program wrote to the file or cut it while its new text went in:
// it holds the whole old text again (without backups the new one), and
// what that program appended.
inline constexpr std::string_view kChangedMeanwhile = "File changed while written..";
inline constexpr std::string_view kRestored = "Write failed, file restored..";
inline constexpr std::string_view kOldTextInBackup = "Failed, old text in backup..";
inline constexpr std::string_view kNewTextKeptIn = "New text in ";  // + the kept name

}  // namespace status

struct FileOutcome {
  enum class Kind {
    kPassedOver,    // the work file's name: nothing is shown
    kNotText,       // skipped by its name or its content
    kNoSpace,       // no room for the work file
    kNoHits,        // untouched
    kCommitted,     // holds its new text
    kSkipped,       // holds its old text; the status says why
    kTextElsewhere, // may be damaged; the status names the whole copy
  };
  Kind kind = Kind::kPassedOver;
  std::string text;
  int attr = 0;
};

namespace outcome {

inline FileOutcome PassedOver() { return {}; }
inline FileOutcome NoSpace() {
  return {FileOutcome::Kind::kNoSpace, std::string(status::kNoSpaceForWorkFile), status::kWarningAttr};
}
inline FileOutcome NoHits() { return {FileOutcome::Kind::kNoHits, std::string(status::kNoHits), status::kNoHitsAttr}; }
inline FileOutcome Committed() {
  return {FileOutcome::Kind::kCommitted, std::string(status::kCheckMark), status::kDoneAttr};
}
inline FileOutcome Skipped(std::string_view why) {
  return {FileOutcome::Kind::kSkipped, std::string(why), status::kWarningAttr};
}
inline FileOutcome TextElsewhere(std::string why) {
  return {FileOutcome::Kind::kTextElsewhere, std::move(why), status::kWarningAttr};
}
// A name that is no text: its ending, or else its content; a backup's
// ending says so.
FileOutcome NotText(bool backupEnding);

}  // namespace outcome

}  // namespace engine
