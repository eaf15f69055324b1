// Taking back the last run with backups in a folder, as its manifest
// describes it: each file it changed gets its backup's text back, and the
// backup the text the run wrote, so that an undo again does the run again.
#pragma once

#include <string>

#include "engine/run_observer.h"
#include "engine/run_search_replace.h"

namespace engine {

// `mask` names the folder: a folder named whole (all of its files), or the
// folder of a mask, whose pattern picks the files by their own names ("" the
// current folder). After a run over a tree its manifest names files in the
// folders below too, each by its path there: the undo commits each in its
// own folder, opened from the mask's folder down a part at a time, never
// through a link, and a folder that cannot be opened is told once, its
// files untouched. Only a file that holds exactly the text the run wrote, whose backup holds
// exactly the text it kept, is put back, by the durable commit of any run;
// any other is left alone, with its reason. The manifest then describes
// the undo. kNothingToUndo, with nothing shown, where the folder has no
// manifest of the user's own or none of its files matches. A preview
// writes nothing and tells which files would be put back. The observer's
// report gives the files put back.
RunEnd RunUndo(const std::string& mask, RunMode mode, RunObserver& observer);

}  // namespace engine
