// The records that name one file, resolved before a run handles it.
#pragma once

#include <sys/stat.h>

#include <string>

#include "engine/internal/commit_journal.h"
#include "engine/internal/folder.h"

namespace engine {

enum class RecordCheck {
  kNone,        // no open record names the file
  kHealed,      // the file was put right; it holds a whole text now
  kUnresolved,  // a record stays open: the file must not be handled
};

// For a file that this run has opened and locked (so no live run commits
// it): every open record that names it, beside it or in another run's
// journal, is resolved now.
RecordCheck ResolveRecordsOf(const Folder& folder, const std::string& name, const struct stat& file,
                             const CommitJournal& own);

}  // namespace engine
