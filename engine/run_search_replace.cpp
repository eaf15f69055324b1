#include "engine/run_search_replace.h"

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

// Lists each name the run takes, in turn, and shows what became of it.
template <typename HandleName>
void Walk(const std::vector<std::string>& names, std::int32_t fileCount, RunObserver& observer, HandleName handle) {
  const std::size_t turns = std::min(names.size(), static_cast<std::size_t>(std::max(fileCount, 0)));
  for (std::size_t i = 0; i < turns; ++i) {
    const std::string& name = names[i];
    if (IsWorkFileName(name)) continue;
    observer.List(name);
    observer.Show(handle(name));
    observer.Pause(kPauseAfterName);
  }
}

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

// Neither work file nor journal: nothing is made, and no run is kept out.
RunEnd Preview(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
               std::int32_t fileCount, int makeBackups, RunObserver& observer) {
  PreviewContext p{searchText, replaceText, makeBackups != common::kFalse, OpenFolder(SplitMask(fileMask).directory),
                   {}};
  const std::vector<std::string> names = NamesIn(p.folder, fileMask);
  observer.Begin();
  std::int32_t totalHits = 0;
  Walk(names, fileCount, observer, [&](const std::string& name) {
    return Handle(p.folder, name, observer,
                  [&](InputFile& input) { return PreviewFile(p, name, input, totalHits, observer); });
  });
  observer.Report(totalHits);
  return RunEnd::kReported;
}

}  // namespace

RunEnd RunSearchReplace(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
                        std::int32_t fileCount, int makeBackups, RunObserver& observer, RunMode mode) {
  if (mode == RunMode::kPreview) return Preview(searchText, replaceText, fileMask, fileCount, makeBackups, observer);
  // The run's work file and journal go before the report is shown.
  std::unique_ptr<RunContext> run(new RunContext{searchText, replaceText, makeBackups != common::kFalse,
                                                 OpenFolder(SplitMask(fileMask).directory), {}, {}, {}, {}});
  const std::vector<std::string> names = NamesIn(run->folder, fileMask);
  if (!run->work.Take()) return RunEnd::kFolderBusy;

  observer.Begin();
  std::int32_t totalHits = 0;
  Walk(names, fileCount, observer, [&](const std::string& name) {
    return Handle(run->folder, name, observer,
                  [&](InputFile& input) { return ProcessFile(*run, name, input, totalHits, observer); });
  });
  EndRun(std::move(run));
  observer.Report(totalHits);
  return RunEnd::kReported;
}

}  // namespace engine
