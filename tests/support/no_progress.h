// A run window that shows nothing: for handling files where what is drawn
// does not matter.
#pragma once

#include "engine/commit/file_progress.h"

namespace engine {

class NoProgress final : public FileProgress {
 public:
  void Turn() override {}
  void Writing() override {}
  void Tick() override {}
};

}  // namespace engine
