// The guards around the work file: whether there is room for it, the name
// of a file's backup, and how the new text replaces the old one.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "engine/status_texts.h"

namespace engine {

// The space rule: free / 1000 - k * (size / 1000) must reach 0.005 taken
// in single precision, so a few bytes must remain after k copies of size.
bool WorkSpaceFits(std::uint64_t freeBytes, int k, std::uint64_t size);

// Room on the current directory's file system for the work file and, when
// backups are made, for the backup: kTrue or kFalse.
int WorkSpaceAvailable(const std::string& fullName, int makeBackups);

// The backup beside the file: the extension of the file's own name (after
// its last dot) becomes "BAK"; a name without one gets ".BAK" added.
std::string MakeBackupName(const std::string& fullName);

enum class CommitOutcome {
  Committed,     // the file holds the new text
  Skipped,       // the file holds its old text; the status says why
  WorkFileKept,  // the file is damaged; its new text lies under a kept name
};

// Replaces the text of the file, read as `asRead`, by the work file's:
// backup first (when backups are made), then the file is overwritten in
// place, keeping its inode, owner and permission bits. Every outcome shows
// its status text; a file that vanished or changed since it was read, a
// backup name that this run already used and a failed backup leave the
// file untouched. The work file "TEMP.$$$" is the commit's from here on:
// it is deleted, or kept under a fresh name when it may hold the only
// whole new text.
CommitOutcome CommitChanges(const std::string& fullName, StatusPosition at, bool makeBackups, const struct stat& asRead,
                            int workFd);

}  // namespace engine
