// What a run would do to one file, found without writing anything: the
// status a run would give it, and the hits it holds where a run would
// show its check mark.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/commit/file_outcome.h"
#include "engine/commit/file_progress.h"
#include "engine/files/folder.h"
#include "engine/internal/process_file.h"

namespace engine {

// What every file of a preview shares.
struct PreviewContext {
  std::string search;
  std::string replace;
  bool makeBackups = true;
  Folder folder;
  std::vector<std::string> backups;  // the names its run would have given backups so far
};

// Whether a record of an interrupted commit is on the open file (its mark)
// or beside it: a run would put the file right first, or leave it alone.
bool RecordWaitsFor(const Folder& folder, const std::string& name, int fd);

// Why a commit could not write the file: read-only, or not the user's to
// write.
std::optional<Outcome> WriteRefused(const Folder& folder, const std::string& name, const struct stat& info);

// The file `foundName`, as `input` holds it open, read and its hits
// counted, and judged as a run would judge it; the hits of a file a run
// would commit are added to TotalHits. Takes a shared lock on the file
// while it reads, and writes nothing anywhere. Opening and reading
// failures raise RunTimeError, as in a run.
FileOutcome PreviewFile(PreviewContext& p, const std::string& foundName, InputFile& input, std::int32_t& TotalHits,
                        FileProgress& progress);

}  // namespace engine
