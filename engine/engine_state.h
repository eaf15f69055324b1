// The engine module's state, in one place.
#pragma once

#include <sys/types.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/system_calls.h"
#include "engine/vector_path.h"

namespace engine::detail {

struct FileKey {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileKey&) const = default;
};

struct ArmedFailure {
  sys::Failure failure;
  int seen = 0;
};

struct State {
  // Backups written since the run started; no later file may replace them.
  std::vector<FileKey> runBackups;
  std::vector<ArmedFailure> failures;
  std::unordered_map<int, std::string> openPaths;
  // What the byte loops run on; a test may take a narrower path.
  VectorPath vectorPath = BestVectorPath();
};

State& S();

}  // namespace engine::detail
