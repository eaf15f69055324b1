// The passes of a commit over a file's text: measuring the new text before
// anything is written, writing it into a kept copy, and rewriting the file
// in place.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "engine/commit/file_progress.h"
#include "engine/commit/run_context.h"
#include "engine/scan/block_reader.h"
#include "engine/scan/block_sums.h"

namespace engine {

struct Measured {
  std::int64_t hits = 0;
  std::uint64_t oldSum = 0;  // of every byte of the source, past the end of its text too
  std::uint64_t newSize = 0;
  std::uint64_t newSum = 0;
  std::uint64_t oldBlocks = 0;  // the sum of the old text's block sums a kept copy holds
  // False where the copy could not take the whole new text, a failure of
  // this file's alone (below).
  bool copied = true;
};

// The new text of the source's bytes, measured and summed, not written.
// False, errno set, when a read fails.
bool MeasureNewText(const RunContext& run, int sourceFd, BlockReader& reader, FileProgress& progress, Measured& m);

// Writes the new text into the empty `copyFd`, measured and summed as it
// goes, and the old text's blocks into `oldBlocks` where it is given. A
// failed read or write raises RunTimeError, as any failure of the work
// file does, but for a copy grown past the largest file there may be
// (EFBIG: the file system's or the process's limit) or written where
// nothing reads (EPIPE): that fails the file, not the run (`copied`).
Measured WriteNewText(const RunContext& run, int sourceFd, BlockReader& reader, FileProgress& progress, int copyFd,
                      BlockSums* oldBlocks = nullptr);

// How far an overwrite of a file of `oldSize` bytes went: whether it wrote
// its whole text, and the end of the furthest write it made or began.
// Before each block it looks at the file's length, and it stops short
// where bytes lie past the larger of `oldSize` and what it wrote: another
// program appended them, and no block goes over them.
struct Overwritten {
  bool whole = false;
  std::uint64_t reached = 0;
};

// Rewrites the file of `oldSize` in place from its start with the new
// text of the source's bytes; not whole on any failure, when it stopped
// because a signal waits to end the program or for another program's
// bytes, or when the text came out other than `newSize` long. Never
// raises. Landed() or Stopped() then ends it.
Overwritten RewriteInPlace(const RunContext& run, int sourceFd, BlockReader& reader, FileProgress& progress, int fileFd,
                           std::uint64_t oldSize, std::uint64_t newSize);

// Copies the first `textSize` bytes of `from` (a kept copy holds more: its
// old text's block sums) over the file of `oldSize` from its start, in the
// rewrite's blocks and with its looks; whole only once all of them went.
Overwritten CopyOver(int from, int fileFd, std::uint64_t oldSize, std::uint64_t textSize);

enum class Landing { kWhole, kFailed, kChanged };
// After `newSize` bytes of new text went over a file of `oldSize`: cuts it
// to the new text and flushes it, unless its length or a hole in the new
// text says that another program appended to it or cut it meanwhile
// (kChanged).
Landing Landed(int fileFd, std::uint64_t oldSize, std::uint64_t newSize);
// After an overwrite that stopped short of its whole text, whose writes
// end at `end` (or the old text does, where that is longer): kChanged
// where another program's bytes lie past it, else kFailed.
Landing Stopped(int fileFd, std::uint64_t end);

// Gives a file that another program changed during its commit the whole
// text of `textFd` (`textSize` bytes), followed by what that program
// appended past `end`, where the commit's writes ended, also while this
// runs; flushed. Where the whole text is the longer, that program's bytes
// first move up out of its way. The file is cut only where no byte of
// that program's lies past the cut at the last look.
bool WholeTextKeepingAppended(int fileFd, int textFd, std::uint64_t textSize, std::uint64_t end);

// Gives the file the first `size` bytes of `from`, cut to `size`, and the
// modification time `modified` where one is given, and flushes it.
bool OverwriteFrom(int fileFd, int from, std::uint64_t size, const timespec* modified = nullptr);

}  // namespace engine
