// The texts and attributes shown beside a file's name in the run window.
#pragma once

#include <string_view>

namespace engine {

struct StatusPosition {
  int row = 1;
  int col = 1;
};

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

// Outcomes of a commit that leaves the file as it was, or that failed.
inline constexpr std::string_view kBackupInUse = "Back-Up name in use, skipped..";
inline constexpr std::string_view kBackupFailed = "Back-Up failed, skipped..";
inline constexpr std::string_view kFileChanged = "File changed, skipped..";
inline constexpr std::string_view kReadOnly = "Read-only file, skipped..";
inline constexpr std::string_view kNoSpaceForChanges = "No space for changes, skipped..";
inline constexpr std::string_view kWriteFailed = "Write failed, skipped..";
inline constexpr std::string_view kRestored = "Write failed, file restored..";
inline constexpr std::string_view kOldTextInBackup = "Write failed, old text in backup..";
inline constexpr std::string_view kNewTextKeptIn = "Write failed, new text in ";  // + the kept name

}  // namespace status

// PrintAt at the status position, the mouse pointer hidden meanwhile.
void ShowStatus(StatusPosition at, std::string_view text, int attr);

}  // namespace engine
