// The copies a record names: the backup (and its hidden copy while it is
// made) in the file's folder, or the kept copy of the new text beside the
// work file. Which file is one of them, reading the text it holds, and
// which of them go with their record. Only copies that the user's own
// runs could have made are read or removed.
#pragma once

#include <optional>
#include <string>

#include "engine/journal/commit_record.h"
#include "engine/recovery/recorded_numbers.h"
#include "engine/scan/block_sums.h"
#include "engine/sys/unique_fd.h"

namespace engine {

// Whether a record may have been written by anyone who can write the file
// that carries it, not by the user's own runs alone.
enum class Author { kOwnRun, kAnyWriter };

// An undo's record names both copies, and no search: the file gets the
// backup's text, which the kept copy holds, and the backup takes the
// file's. A run's names one of them.
bool IsUndo(const CommitRecord& r);

// The names a commit of this program gives a file's copies, and no others:
// a record that names anything else is not one of ours.
bool NamesOwnCopies(const CommitRecord& r);

// The folder of the kept copy: the file's own (`folderFd`, where given)
// where the record says the work file lay beside the file, which stays
// right on a disk mounted under another path.
UniqueFd OpenKeptFolder(const CommitRecord& r, int folderFd);

// The backup in the file's folder, or the kept copy in its own, open only
// if it is proven the record's and holds the whole text the record names.
UniqueFd OpenBackup(int folderFd, const CommitRecord& r, const RecordedNumbers& numbers);
UniqueFd OpenKeptCopy(int keptFolderFd, const CommitRecord& r, const RecordedNumbers& numbers);
// The sums of the old text's blocks that the open kept copy holds after
// the new text; none where it cannot be read.
std::optional<BlockSumTable> OldBlocksIn(int keptFd, const CommitRecord& r);

// The file holds a whole text again: the copies the record proves its own
// go, durably, before the record is closed. A copy outside the file's own
// folder goes only on a record of the user's own runs.
void RemoveLeftovers(const CommitRecord& r, int folderFd, const RecordedNumbers& numbers, Author author);
// A record no run can resolve goes: a kept copy it proves its own stays
// for the user, the new text alone, without the sums of the old text's
// blocks that only its record needed.
void KeepTextAlone(const CommitRecord& r);

}  // namespace engine
