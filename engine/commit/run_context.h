// What every file of one run shares.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/commit/work_file.h"
#include "engine/files/file_copy.h"
#include "engine/files/folder.h"
#include "engine/journal/commit_journal.h"
#include "engine/journal/run_manifest.h"

namespace engine {

// Made at the run's start: the work file is taken with Take() before the
// first file is handled.
struct RunContext {
  std::string search;
  std::string replace;
  bool makeBackups = true;
  Folder folder;  // the mask's directory, opened once, or the one below it whose files are at hand
  WorkFile work;
  CommitJournal journal;
  std::vector<FileKey> backups;  // written by this run: no later file of it may replace them
  // The files it committed with a backup, for its manifest, each by its
  // path below the mask's folder: `below` (as WalkedFolder has it) and its
  // name.
  std::vector<ManifestEntry> committed;
  std::string below;
};

// A file of the run, open for reading and locked against other runs.
struct OpenedFile {
  UniqueFd fd;
  struct stat info {};
};

}  // namespace engine
