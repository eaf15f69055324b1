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
#include "engine/internal/preview_file.h"
#include "engine/internal/process_file.h"
#include "engine/internal/run_end.h"
#include "engine/scan/binary_content.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

// The name filter and the content test, then `process` with the file open.
template <typename Process>
FileOutcome Handle(const Folder& folder, const std::string& name, RunObserver& observer, Process process) {
  if (IsTextFile(name) == common::kFalse) return {HasBackupEnding(name) ? Outcome::kBackupEnding : Outcome::kNotText};
  // One open serves the content test and the processing, so both see the
  // same file; a file that cannot be opened is handed on to fail there.
  InputFile input = OpenInputFile(folder, name);
  if (input.state == InputFile::State::kOpen && IsBinaryFile(input.file.fd.Get())) return {Outcome::kNotText};
  observer.Pause(kPauseBeforeProcessing);
  return process(input);
}

// Lists each name the run takes, in the order of the walk from `folder`,
// the mask's, and shows what `handle` made of it; `enter` is told the path
// below the mask's folder of each folder before its files. The count
// bounds the files taken; the walk still goes to its end, so that every
// folder it cannot enter is named. A work file is never handled: one for
// which `ownWorkFile` holds came after the count, and takes no turn.
template <typename OwnWorkFile, typename Enter, typename HandleName>
void Walk(FolderWalk& walk, WalkedFolder& folder, std::int32_t fileCount, RunObserver& observer,
          OwnWorkFile ownWorkFile, Enter enter, HandleName handle) {
  std::int32_t turns = std::max(fileCount, 0);
  do {
    if (folder.error != 0) {
      observer.ListUnopened(folder.below, TroubleOf(folder.error));
      observer.Pause(kPauseAfterName);
      continue;
    }
    enter(folder.below);
    for (const std::string& name : folder.files) {
      if (turns == 0) break;
      if (IsWorkFileName(name)) {
        if (!ownWorkFile(name)) --turns;
        continue;
      }
      --turns;
      observer.List(folder.below + name);
      observer.Show(handle(name));
      observer.Pause(kPauseAfterName);
    }
  } while (walk.Next(folder));
}

bool IsRunsWorkFile(const RunContext& run, const std::string& name) {
  struct stat info {};
  return sys::FstatAt(run.folder.fd.Get(), name, info) == 0 && SameFile(info, run.work.Info());
}

// Neither work file nor journal: nothing is made, and no run is kept out.
RunEnd Preview(const std::string& searchText, const std::string& replaceText, const MaskParts& mask,
               std::int32_t fileCount, int makeBackups, RunObserver& observer, Reach reach) {
  PreviewContext p{searchText, replaceText, makeBackups != common::kFalse, OpenFolder(mask.directory), {}};
  FolderWalk walk(p.folder, mask.pattern, reach);
  WalkedFolder folder;
  walk.Next(folder);
  observer.Begin();
  std::int32_t totalHits = 0;
  Walk(
      walk, folder, fileCount, observer, [](const std::string&) { return false; },
      // A backup's name is taken in its own folder only.
      [&](const std::string&) { p.backups.clear(); },
      [&](const std::string& name) {
        return Handle(p.folder, name, observer,
                      [&](InputFile& input) { return PreviewFile(p, name, input, totalHits, observer); });
      });
  observer.Report(totalHits);
  return RunEnd::kReported;
}

}  // namespace

RunEnd RunSearchReplace(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
                        std::int32_t fileCount, int makeBackups, RunObserver& observer, Reach reach, RunMode mode) {
  const MaskParts mask = SplitMask(fileMask);
  if (mode == RunMode::kPreview) return Preview(searchText, replaceText, mask, fileCount, makeBackups, observer, reach);
  // The run's work file and journal go before the report is shown.
  std::unique_ptr<RunContext> run(new RunContext{searchText, replaceText, makeBackups != common::kFalse,
                                                 OpenFolder(mask.directory), {}, {}, {}, {}, {}});
  const FolderIdentity maskFolder = run->makeBackups ? ManifestFolder(run->folder) : FolderIdentity{};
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
    Walk(
        walk, folder, fileCount, observer,
        // This run's own, met where the current directory lies in the
        // tree, came after the count.
        [&](const std::string& name) { return IsRunsWorkFile(*run, name); },
        [&](const std::string& below) { run->below = below; },
        [&](const std::string& name) {
          return Handle(run->folder, name, observer,
                        [&](InputFile& input) { return ProcessFile(*run, name, input, totalHits, observer); });
        });
  }
  EndRun(std::move(run), maskFolder);
  observer.Report(totalHits);
  return RunEnd::kReported;
}

}  // namespace engine
