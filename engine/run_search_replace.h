// A whole run: every matching file listed, filtered by name and content,
// processed, and the total of hits reported.
#pragma once

#include <cstdint>
#include <string>

#include "engine/files/folder_walk.h"
#include "engine/run_observer.h"

namespace engine {

enum class RunEnd {
  kReported,       // the report was read and its window closed
  kFolderBusy,     // another run holds this directory's work file: nothing was done
  kNothingToUndo,  // an undo found no manifest, or none of its files: nothing was shown
};

// A preview writes nothing at all, nowhere: each file gets the status a
// run would give it, a file with hits the number of them.
enum class RunMode { kCommit, kPreview };

// The texts and the mask are as they go to the file system; the observer
// is told all the run does. At most `fileCount` names are taken, over all
// the folders the mask reaches, in the order of the walk, and every
// folder below the mask's that cannot be entered is named; each file is
// handled in its own folder, where its backup and its record's folder
// are, while the work file stays in the current directory. Run-time
// failures raise RunTimeError.
RunEnd RunSearchReplace(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
                        std::int32_t fileCount, int makeBackups, RunObserver& observer,
                        Reach reach = Reach::kFolder, RunMode mode = RunMode::kCommit);

}  // namespace engine
