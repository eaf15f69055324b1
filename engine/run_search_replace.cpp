#include "engine/run_search_replace.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "common/vocabulary.h"
#include "engine/commit/run_context.h"
#include "engine/file_selection.h"
#include "engine/files/directory_search.h"
#include "engine/files/run_time_error.h"
#include "engine/internal/process_file.h"
#include "engine/scan/binary_content.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// Pauses the engine gives the user to follow the list, in ticks.
constexpr int kPauseBeforeProcessing = 3;
constexpr int kPauseAfterName = 6;

FileOutcome Handle(RunContext& run, const std::string& name, std::int32_t& totalHits, RunObserver& observer) {
  if (IsTextFile(name) == common::kFalse) return {HasBackupEnding(name) ? Outcome::kBackupEnding : Outcome::kNotText};
  // One open serves the content test and the processing, so both see the
  // same file; a file that cannot be opened is handed on to fail there.
  InputFile input = OpenInputFile(run.folder, name);
  if (input.state == InputFile::State::kOpen && IsBinaryFile(input.file.fd.Get())) return {Outcome::kNotText};
  observer.Pause(kPauseBeforeProcessing);
  return ProcessFile(run, name, input, totalHits, observer);
}

bool IsRunsWorkFile(const RunContext& run, const std::string& name) {
  struct stat info {};
  return sys::FstatAt(run.folder.fd.Get(), name, info) == 0 && SameFile(info, run.work.Info());
}

FolderTrouble TroubleOf(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return FolderTrouble::kNoAccess;
    case EMFILE:
    case ENFILE:
      return FolderTrouble::kTooManyFiles;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
      return FolderTrouble::kChanged;
    default:
      return FolderTrouble::kUnreadable;
  }
}

}  // namespace

RunEnd RunSearchReplace(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
                        std::int32_t fileCount, int makeBackups, RunObserver& observer, Reach reach) {
  const MaskParts mask = SplitMask(fileMask);
  // The run's work file and journal go before the report is shown.
  std::unique_ptr<RunContext> run(new RunContext{searchText, replaceText, makeBackups != common::kFalse,
                                                 OpenFolder(mask.directory), {}, {}, {}});
  std::int32_t totalHits = 0;
  {
    // The files of one folder are taken as the walk comes to it, before
    // any of them is handled: backups this run makes are never walked, and
    // the walk ends with the names instead of handing on an empty one. The
    // walk keeps the folder at hand as the run's, where its files are.
    FolderWalk walk(run->folder, mask.pattern, reach);
    WalkedFolder folder;
    walk.Next(folder);
    if (!run->work.Take()) return RunEnd::kFolderBusy;

    observer.Begin();
    // The count bounds the files taken; the walk still goes to its end, so
    // that every folder it cannot enter is named.
    std::int32_t turns = std::max(fileCount, 0);
    do {
      if (folder.error != 0) {
        observer.ListUnopened(folder.below, TroubleOf(folder.error));
        observer.Pause(kPauseAfterName);
        continue;
      }
      for (const std::string& name : folder.files) {
        if (turns == 0) break;
        if (IsWorkFileName(name)) {
          // Never handled. This run's own, met where the current directory
          // lies in the tree, came after the count: it takes no turn.
          if (!IsRunsWorkFile(*run, name)) --turns;
          continue;
        }
        --turns;
        observer.List(folder.below + name);
        observer.Show(Handle(*run, name, totalHits, observer));
        observer.Pause(kPauseAfterName);
      }
    } while (walk.Next(folder));
  }
  run->work.Remove();
  if (!run->journal.End()) RaiseErrno(errno);
  run.reset();
  observer.Report(totalHits);
  return RunEnd::kReported;
}

}  // namespace engine
