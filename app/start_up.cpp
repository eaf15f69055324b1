#include "app/start_up.h"

#include <cstdlib>

#include "app/command_line.h"
#include "app/internal/app_state.h"
#include "app/internal/main_screen.h"
#include "app/internal/recovery_box.h"
#include "common/vocabulary.h"
#include "engine/commit/ending_signals.h"
#include "engine/commit/work_file.h"
#include "engine/files/file_services.h"
#include "engine/recovery/recovery.h"
#include "engine/recovery/waiting_records.h"
#include "screen/ending_signals.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"

namespace app {

std::string CommandTail(int argc, const char* const* argv) {
  const int undoMask = UndoMaskIndex(argc, argv);
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i == undoMask) continue;
    tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void ReadCommandTail(const std::string& tail) {
  bool hasN = false;
  for (char c : tail) hasN = hasN || c == 'N' || c == 'n';
  detail::S().parameters.MakeBackups = hasN ? common::kFalse : common::kTrue;
  if (hasN) {
    screen::PrintAt(kIndicatorRow, kIndicatorCol, "Back-Up Off", 0x3C);
  } else {
    screen::PrintAt(kIndicatorRow, kIndicatorCol, "Back-Up On", 0x3A);
  }
  detail::S().unpacedRuns = TailAsksUnpacedRun(tail);
  if (detail::S().unpacedRuns) DrawUnpacedIndicator();
  detail::S().previewRuns = TailAsksPreview(tail);
  if (detail::S().previewRuns) {
    DrawPreviewIndicator();
    // Not even a look changes a time.
    engine::LeaveAccessTimes();
  }
  detail::S().subfolders = TailAsksSubfolders(tail);
  if (detail::S().subfolders) DrawSubfoldersIndicator();
  detail::S().undoPending = TailAsksUndo(tail);
}

namespace {

// A signal that ends the program removes the run's work file first, and
// waits while a file is overwritten.
void EndingSignalsJoin() {
  screen::EndingStepAdd(engine::WorkFileRemoveOnSignal);
  engine::EndingSignalsHoldSet({screen::EndingSignalsHold, screen::EndingSignalsRelease, screen::EndingSignalWaiting});
}

}  // namespace

void StartUp(const std::string& commandTail, const std::string& undoMask) {
  EndingSignalsJoin();
  screen::ScreenCls();
  screen::MouseReset();
  window::WindowSystemInit();
  DrawMainScreen();
  ReadCommandTail(commandTail);
  detail::S().undoMask = undoMask;
  // Every window from here on is drawn in colour.
  detail::S().colourDisplay = common::kTrue;
  // A preview puts nothing right either: it says what a start that may
  // write would put right first.
  if (detail::S().previewRuns) {
    ShowWaitingRecords(engine::WaitingRecords());
  } else {
    ShowRecovery(engine::RecoverInterruptedCommits());
  }
  MainLoop();
}

void ExitProgram() {
  screen::ScreenColor(7, 0);
  screen::ScreenCls();
  screen::Flush();
  screen::RestoreTerminal();
  // exit does not unwind the stack, so the terminal is restored explicitly before it.
  std::exit(0);
}

}  // namespace app
