// Telling a file that an interrupted overwrite tore from one changed since
// its commit (edited in place after a power cut left its record open):
// only the first may be put right, the second is never written over.
#pragma once

#include <optional>

#include "engine/journal/commit_record.h"
#include "engine/scan/block_sums.h"

namespace engine {

// Whether the length of a file is one that the record's overwrite, or the
// putting back or healing of it, can have left: the new length, or one
// between the old length and the longer text. With a backup, a shortened
// file that gets its old text back grows again, so any length between the
// two texts is one; an undo's file is never put back, only given its new
// text from the kept copy, as without a backup.
bool LengthFits(std::uint64_t length, const CommitRecord& r);

// The copies the tear check reads the texts from.
struct TextCopy {
  int fd;
  // Without a backup, the sums of the old text's blocks the kept copy
  // holds after the new text; with one, none: the backup is the old text.
  const BlockSumTable* oldBlocks = nullptr;
  // An undo's kept copy, which holds the new text (the one the backup
  // kept), where `fd` is its backup once that took the old text; -1 for a
  // run's.
  int newFd = -1;
};

// Whether the open file, which holds neither whole text, is what the
// record's overwrite can have left: a length LengthFits, and each 4 KiB
// block of it the same block of the old text or of the new one, or what a
// cut leaves (zeros, or past the file's end). A kill between two writes
// leaves one block part one text and part the other, so a block may
// change text twice.
//
// With a backup, `copy` holds the old text and the new one follows from
// it by the record's search and replace, which must give the new text the
// record names; an undo's new text follows from none, and is read from
// its kept copy. Without one, `copy` is the kept copy: it holds the new
// text, and the old one is known by its blocks' sums alone, so that a
// block is the old text's only where it is that block whole, or the part
// before or after the new text's end of the one that end falls in.
bool IsInterruptedOverwrite(int fileFd, const CommitRecord& r, const TextCopy& copy);

}  // namespace engine
