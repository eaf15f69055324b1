// What a run tells the one who shows it. The engine decides what happens
// and when the user is given time to follow; the observer draws it and
// carries the pauses out, or lets them pass when the user asked for a run
// without them.
#pragma once

#include <cstdint>
#include <string>

#include "engine/commit/file_outcome.h"
#include "engine/commit/file_progress.h"

namespace engine {

// Why a run did not enter a folder below the mask's.
enum class FolderTrouble {
  kNoAccess,
  kTooManyFiles,
  kChanged,  // gone, or a file or a link in its place, since it was listed
  kUnreadable,
};

class RunObserver : public FileProgress {
 public:
  // The run has its folder and work file: its files are handled next.
  virtual void Begin() = 0;
  // A found name, before it is handled; in a folder below the mask's, by
  // its path below it ("LETTERS/2024/JAN.TXT").
  virtual void List(const std::string& foundName) = 0;
  // What became of the file listed last.
  virtual void Show(const FileOutcome& outcome) = 0;
  // A folder below the mask's, by its path below it ending in "/", that
  // the run could not enter: none of its files is handled.
  virtual void ListUnopened(const std::string& folder, FolderTrouble why) = 0;
  // n ticks for the user to follow the list.
  virtual void Pause(int ticks) = 0;
  // The run is over: the total of its hits.
  virtual void Report(std::int32_t totalHits) = 0;
};

}  // namespace engine
