// The Search/Replace window of a run, the one place of the engine that
// draws: the list of names, the spinner and status beside each, and the
// hit report.
#pragma once

#include <cstdint>
#include <string>

#include "engine/internal/file_progress.h"
#include "engine/internal/status_texts.h"

namespace engine {

class RunWindow final : public FileProgress {
 public:
  // Opens the window as the current one, its cursor on line 1.
  RunWindow();

  // Lists a found name as the window's next line; its statuses go beside it.
  void List(const std::string& foundName);
  void Show(const FileOutcome& outcome);

  void Turn() override;
  void Writing() override;
  void Tick() override;

  // The total, then waits for one key (mouse ignored) and closes the window.
  void Report(std::int32_t totalHits);

 private:
  // PrintAt beside the name, the mouse pointer hidden meanwhile. It may run
  // over the right frame line, never past it: a name too long for the
  // status is shown cut, with a mark, so that the status stands whole.
  void Status(std::string_view text, int attr);
  // Cuts the name, or gives it back what a shorter status leaves room for.
  void NameFit(std::size_t statusLength);

  int window_;
  std::string name_;  // as shown in the list
  int nameCells_ = 0;  // of it on the screen now
  int row_ = 1;
  std::size_t spinner_ = 0;
  bool writing_ = false;  // "Writing Changes.." stands beside the name
};

// The name as it is shown: in the screen's code page and cut at the width.
std::string ShownName(const std::string& foundName);

}  // namespace engine
