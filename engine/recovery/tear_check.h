// Telling a file that an interrupted overwrite tore from one changed since
// its commit (edited in place after a power cut left its record open):
// only the first may be put right, the second is never written over.
#pragma once

#include "engine/journal/commit_record.h"

namespace engine {

// Whether the open file, which holds neither whole text, is what the
// record's overwrite can have left: each 4 KiB block of it the same block
// of the old text or of the new one, or what a cut leaves (zeros, or past
// the file's end). A kill between two writes leaves one block part one
// text and part the other, so a block may change text twice.
//
// With a backup, `oldFd` holds the old text and the new one follows from
// it by the record's search and replace, which must give the new text the
// record names; an undo's gives both, `newFd` holding the backup's text
// that the file gets. Without a backup, `newFd` holds the new text and the
// old one is kept nowhere: within the old text's length a block that is
// not the new text's cannot be told from an edit, and only what lies past
// it is judged.
bool IsInterruptedOverwrite(int fileFd, const CommitRecord& r, int oldFd, int newFd);

}  // namespace engine
