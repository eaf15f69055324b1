#include <new>
#include <string>

#include "app/internal/alert_box.h"
#include "app/internal/app_state.h"
#include "app/internal/error_trap.h"
#include "app/internal/parameters_dialog.h"
#include "app/internal/recovery_box.h"
#include "app/internal/run_window.h"
#include "app/start_up.h"
#include "common/vocabulary.h"
#include "engine/file_selection.h"
#include "engine/files/run_time_error.h"
#include "engine/recovery/recovery.h"
#include "engine/run_search_replace.h"
#include "engine/run_undo.h"
#include "screen/locale_text.h"

namespace app {
namespace {

// Typed texts are CP437; files, names and masks live in the locale's
// encoding.
std::string ForFiles(const std::string& typed) {
  return screen::ToLocaleText(typed);
}

Pacing RunPacing() { return detail::S().unpacedRuns ? Pacing::kUnpaced : Pacing::kPaced; }

engine::RunMode RunModeAsked() {
  return detail::S().previewRuns ? engine::RunMode::kPreview : engine::RunMode::kCommit;
}

void SayWhyNot(engine::RunEnd end) {
  if (end == engine::RunEnd::kFolderBusy) ShowMessage("Another run is using this folder..");
  if (end == engine::RunEnd::kNothingToUndo) ShowMessage("Nothing to undo here..");
}

// Once, before the first dialog; whatever it ends in, the dialog follows.
void UndoOnce() {
  detail::S().undoPending = false;
  RunWindow shown(RunPacing(), detail::S().previewRuns ? Tally::kToPutBack : Tally::kPutBack);
  SayWhyNot(engine::RunUndo(detail::S().undoMask, RunModeAsked(), shown));
}

void RunOnce(RunParameters& p) {
  if (detail::S().undoPending) return UndoOnce();
  if (ParametersDialog(p) == kDialogStop) ExitProgram();
  const std::string mask = ForFiles(p.FileMask);
  const engine::Reach reach = detail::S().subfolders ? engine::Reach::kTree : engine::Reach::kFolder;
  // Over a tree too, one folder's names at a time.
  p.FileCount = engine::CountMatchingFiles(mask, reach);
  if (p.FileCount == 0) {
    ShowMessage("No files found..");
    return;
  }
  // A run killed meanwhile, here or elsewhere, is put right before this one
  // (a preview puts nothing right).
  if (!detail::S().previewRuns) ShowRecovery(engine::RecoverInterruptedCommits());
  RunWindow shown(RunPacing());
  SayWhyNot(engine::RunSearchReplace(ForFiles(p.SearchText), ForFiles(p.ReplaceText), mask, p.FileCount,
                                     p.MakeBackups, shown, reach, RunModeAsked()));
}

}  // namespace

void MainLoop() {
  for (;;) {
    // The error trap: whatever fails, the answer "Ja" lands back here.
    try {
      for (;;) RunOnce(detail::S().parameters);
    } catch (const engine::RunTimeError& e) {
      ErrorTrap(e.Number());
    } catch (const std::bad_alloc&) {
      ErrorTrap(common::error::kOutOfMemory);
    }
  }
}

}  // namespace app
