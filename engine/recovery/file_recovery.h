// The records that name one file, resolved before a run handles it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/commit/run_context.h"
#include "engine/files/folder.h"
#include "engine/journal/commit_journal.h"

namespace engine {

enum class RecordCheck {
  kNone,        // no open record names the file
  kHealed,      // the file was put right; it holds a whole text now
  kUnresolved,  // a record stays open: the file must not be handled
};

// For a file that this run has opened and locked (so no live run commits
// it): every open record that names it, beside it, in another run's
// journal or as the mark on the file itself, is resolved now. A record
// beside it or a mark on it that another user could have written leaves
// it unresolved.
RecordCheck ResolveRecordsOf(const Folder& folder, const std::string& name, const OpenedFile& file,
                             const CommitJournal& own);

}  // namespace engine
