// What every file of one run shares.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/internal/commit_journal.h"
#include "engine/internal/file_copy.h"
#include "engine/internal/folder.h"
#include "engine/internal/work_file.h"

namespace engine {

// Made at the run's start: the work file is taken with Take() before the
// first file is handled.
struct RunContext {
  std::string search;
  std::string replace;
  bool makeBackups = true;
  Folder folder;  // the mask's directory, opened once
  WorkFile work;
  CommitJournal journal;
  std::vector<FileKey> backups;  // written by this run: no later file of it may replace them
};

// A file of the run, open for reading and locked against other runs.
struct OpenedFile {
  UniqueFd fd;
  struct stat info {};
};

}  // namespace engine
