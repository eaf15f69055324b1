// What every run that walks the mask's folders shares, and the end of one
// that commits: what every such run leaves behind it.
#pragma once

#include <memory>

#include "engine/commit/run_context.h"
#include "engine/journal/run_manifest.h"
#include "engine/run_observer.h"

namespace engine {

// Pauses the engine gives the user to follow the list, in ticks.
inline constexpr int kPauseBeforeProcessing = 3;
inline constexpr int kPauseAfterName = 6;

// Why a folder below the mask's could not be entered, by its errno.
FolderTrouble TroubleOf(int error);

// The identity of the mask's folder as the run opened it, for its
// manifest: taken before a walk leaves it for the folders below.
FolderIdentity ManifestFolder(const Folder& maskFolder);

// When the run committed files with backups, its manifest replaces the
// one the mask's folder had, so that an undo takes back this run, in that
// folder and every one below it the run reached; then the run's work file
// goes and its journal is ended (RunTimeError where either fails).
void EndRun(std::unique_ptr<RunContext> run, const FolderIdentity& maskFolder);

}  // namespace engine
