// The guards around a file's new text: whether there is room for the work
// file, the name of a file's backup (MakeBackupName, among the program's
// own names), and how the new text replaces the old one.
#pragma once

#include <cstdint>
#include <string>

#include "engine/commit/file_outcome.h"
#include "engine/commit/file_progress.h"
#include "engine/commit/run_context.h"
#include "engine/files/own_files.h"  // MakeBackupName
#include "engine/scan/block_reader.h"

namespace engine {

// The space rule: free / 1000 - k * (size / 1000) must reach 0.005 taken
// in single precision, so a few bytes must remain after k copies of size.
bool WorkSpaceFits(std::uint64_t freeBytes, int k, std::uint64_t size);

// Room on the current directory's file system for the work file and, when
// backups are made, for the backup (two copies of the file, else one):
// kTrue or kFalse.
int WorkSpaceAvailable(const Folder& folder, const std::string& name, bool makeBackups);

// Replaces the text of the file, opened and read as `input`, by its new
// text. With backups the old text is copied to the backup, flushed and
// named first, and the file is then rewritten in place from the backup;
// without, the new text is written to a kept copy beside the work file and
// flushed first, and the file is then overwritten from it. Either way the
// record of the commit is durable before the first byte of the file is
// written, and the file keeps its inode, owner and permission bits. A file
// that vanished or changed since it was read, a backup name that this run
// already used and a failed backup leave the file untouched; a failed
// overwrite restores the file from its backup where it can, and otherwise
// names where its text is whole.
FileOutcome CommitChanges(RunContext& run, const std::string& name, const OpenedFile& input, BlockReader& reader,
                          FileProgress& progress);

}  // namespace engine
