// Searching and replacing in one file of a run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/commit/file_outcome.h"
#include "engine/commit/file_progress.h"
#include "engine/commit/run_context.h"

namespace engine {

// Adds a file's hits to the run's total, which stops at the most it holds.
void AddHits(std::int32_t& total, std::int64_t hits);

// Whether a found name is the work file's, ignoring case.
bool IsWorkFileName(std::string_view foundName);

// A found file as its one open for the run left it: open for reading, or
// why not. Nothing is raised here; a failure shows where the handling of
// the file begins, after the space test, as the failures of the handling do.
struct InputFile {
  enum class State {
    kOpen,
    kBecameLink,  // not followed: the file changed since it was listed
    kNotRegular,
    kFailed,  // with the error
  };
  OpenedFile file;
  State state = State::kFailed;
  int error = 0;
};

// Opens a found file of the folder for reading, never through a symbolic
// link and only as a regular file.
InputFile OpenInputFile(const Folder& folder, const std::string& foundName);

// What keeps a found file from being handled, as its one open left it:
// nothing when it is open; kFileChanged when a link took its place; any
// other failure raises RunTimeError.
std::optional<Outcome> InputProblem(const InputFile& input);

// Replaces every occurrence of the run's search text in the lines of the
// file `foundName` in the run's folder, as `input` holds it open, and adds
// the replacements made to TotalHits; a file without a hit is left
// untouched. Opening, reading and work-file failures raise RunTimeError;
// what became of the file is returned.
FileOutcome ProcessFile(RunContext& run, const std::string& foundName, InputFile& input, std::int32_t& TotalHits,
                        FileProgress& progress);
// The same, opening the file itself; the work file's name is passed over
// unopened.
FileOutcome ProcessFile(RunContext& run, const std::string& foundName, std::int32_t& TotalHits,
                        FileProgress& progress);

}  // namespace engine
