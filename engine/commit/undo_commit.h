// The commit of an undo: a file that a run changed gets back the text its
// backup keeps, and the backup the text the run wrote, so that an undo of
// the undo does the run again.
#pragma once

#include <cstdint>
#include <string>

#include "engine/commit/file_outcome.h"
#include "engine/commit/file_progress.h"
#include "engine/commit/run_context.h"
#include "engine/scan/block_reader.h"

namespace engine {

// The backup, open for reading, and the texts it and the file were proven
// to hold.
struct BackupText {
  int fd = -1;
  std::uint64_t size = 0, sum = 0;
  std::uint64_t fileSum = 0;  // of the file, as `input` holds it
};

// Walks the durable steps of every commit (CommitChanges): the file's text
// goes to the backup's copy, and the backup's text into a kept copy beside
// the work file, followed there by the sums of the file's blocks as any
// kept copy holds its old text's, both flushed before a durable record
// names them; the copy then takes the backup's name, and the file is
// overwritten from the kept copy. Until the file holds the backup's text
// whole, that text is in the kept copy, and a later run that finds the
// record open completes the undo from it. The outcome is kCommitted, with
// one hit, when the file holds the backup's text; a backup that changed
// while it was copied is kBackupChanged, and a file that changed since it
// was proven kFileChanged; either file is untouched.
FileOutcome CommitBackupText(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                             FileProgress& progress, const BackupText& backup);

}  // namespace engine
