// A run window that shows nothing: for handling files, or whole runs,
// where what is drawn does not matter.
#pragma once

#include <cstdint>
#include <string>

#include "engine/commit/file_progress.h"
#include "engine/run_observer.h"

namespace engine {

class NoProgress final : public FileProgress {
 public:
  void Turn() override {}
  void Writing() override {}
  void Tick() override {}
};

class NoRunWindow final : public RunObserver {
 public:
  void Begin() override {}
  void List(const std::string&) override {}
  void Show(const FileOutcome&) override {}
  void ListUnopened(const std::string&, FolderTrouble) override {}
  void Pause(int) override {}
  void Report(std::int32_t) override {}
  void Turn() override {}
  void Writing() override {}
  void Tick() override {}
};

}  // namespace engine
