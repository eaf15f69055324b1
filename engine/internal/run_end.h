// The end of a run that commits: what every such run leaves behind it.
#pragma once

#include <memory>

#include "engine/commit/run_context.h"

namespace engine {

// Pauses the engine gives the user to follow the list, in ticks.
inline constexpr int kPauseBeforeProcessing = 3;
inline constexpr int kPauseAfterName = 6;

// When the run committed files with backups, its manifest replaces the
// one its folder had, so that an undo takes back this run; then the run's
// work file goes and its journal is settled (RunContext's end).
void EndRun(std::unique_ptr<RunContext> run);

}  // namespace engine
