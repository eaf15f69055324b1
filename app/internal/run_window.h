// The Search/Replace window: what a run tells, drawn as it goes: the list
// of names, the spinner and status beside each, the pauses and the hit
// report. An unpaced window leaves the pauses out and nothing else.
#pragma once

#include <cstdint>
#include <string>

#include "engine/run_observer.h"

namespace app {

enum class Pacing { kPaced, kUnpaced };

// What the report counts: the hits of a run, or the files an undo put
// back (in a preview, would put back); the window of an undo is titled so.
enum class Tally { kHits, kPutBack, kToPutBack };

class RunWindow final : public engine::RunObserver {
 public:
  explicit RunWindow(Pacing pacing = Pacing::kPaced, Tally tally = Tally::kHits) : pacing_(pacing), tally_(tally) {}

  // Opens the window as the current one, its cursor on line 1.
  void Begin() override;

  // Lists a found name as the window's next line; its statuses go beside it.
  void List(const std::string& foundName) override;
  void Show(const engine::FileOutcome& outcome) override;
  // The folder's path as a name of the list, why beside it.
  void ListUnopened(const std::string& folder, engine::FolderTrouble why) override;
  // Flushes the screen, then sleeps; unpaced, only lets the terminal catch
  // up when it is due.
  void Pause(int ticks) override;

  void Turn() override;
  void Writing() override;
  void Tick() override;

  // The total, then waits for one key (mouse ignored) and closes the window.
  // An undo that put nothing back says there was nothing to undo.
  void Report(std::int32_t total) override;

 private:
  // PrintAt beside the name, the mouse pointer hidden meanwhile. It may run
  // over the right frame line, never past it: a name too long for the
  // status is shown cut, with a mark, so that the status stands whole.
  void Status(std::string_view text, int attr);
  // Cuts the name, or gives it back what a shorter status leaves room for.
  void NameFit(std::size_t statusLength);

  Pacing pacing_;
  Tally tally_;
  int window_ = 0;
  std::string name_;  // as shown in the list
  int nameCells_ = 0;  // of it on the screen now
  int row_ = 1;
  std::size_t spinner_ = 0;
  bool writing_ = false;  // "Writing Changes.." stands beside the name
};

}  // namespace app
