#include "engine/run_search_replace.h"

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

namespace engine {
namespace {

// The names are taken once, with the folder: backups this run makes are
// never walked, and the walk ends with the names instead of handing on an
// empty one.
std::vector<std::string> NamesIn(const Folder& folder, const std::string& mask) {
  std::vector<std::string> names;
  for (FoundFile& file : ListFolder(folder, SplitMask(mask).pattern, false)) {
    names.push_back(std::move(file.name));
  }
  return names;
}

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

}  // namespace

RunEnd RunSearchReplace(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
                        std::int32_t fileCount, int makeBackups, RunObserver& observer) {
  // The run's work file and journal go before the report is shown.
  std::unique_ptr<RunContext> run(new RunContext{searchText, replaceText, makeBackups != common::kFalse,
                                                 OpenFolder(SplitMask(fileMask).directory), {}, {}, {}});
  const std::vector<std::string> names = NamesIn(run->folder, fileMask);
  if (!run->work.Take()) return RunEnd::kFolderBusy;

  observer.Begin();
  std::int32_t totalHits = 0;
  const std::size_t turns = std::min(names.size(), static_cast<std::size_t>(std::max(fileCount, 0)));
  for (std::size_t i = 0; i < turns; ++i) {
    const std::string& name = names[i];
    if (IsWorkFileName(name)) continue;
    observer.List(name);
    observer.Show(Handle(*run, name, totalHits, observer));
    observer.Pause(kPauseAfterName);
  }
  run->work.Remove();
  if (!run->journal.End()) RaiseErrno(errno);
  run.reset();
  observer.Report(totalHits);
  return RunEnd::kReported;
}

}  // namespace engine
