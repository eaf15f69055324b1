// Searching and replacing in one file of a run.
#pragma once

#include <cstdint>
#include <string>

#include "engine/commit/file_progress.h"
#include "engine/commit/run_context.h"
#include "engine/commit/status_texts.h"

namespace engine {

// Whether a found name is the work file's, ignoring case.
bool IsWorkFileName(std::string_view foundName);

// Replaces every occurrence of the run's search text in the lines of the
// file `foundName` in the run's folder and adds the replacements made to
// TotalHits; a file without a hit is left untouched. Opening, reading and
// work-file failures raise RunTimeError; what became of the file is
// returned.
FileOutcome ProcessFile(RunContext& run, const std::string& foundName, std::int32_t& TotalHits,
                        FileProgress& progress);

}  // namespace engine
