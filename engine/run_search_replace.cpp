#include "engine/run_search_replace.h"

#include <algorithm>

#include "common/vocabulary.h"
#include "engine/file_selection.h"
#include "engine/file_services.h"
#include "engine/process_file.h"
#include "engine/run_window.h"
#include "screen/text_screen.h"

namespace engine {
namespace {

constexpr int kNotTextAttr = 0x7C;

void SkipStatus(const std::string& foundName, const std::string& shown) {
  const int row = StatusRow();
  const int col = StatusColumn(shown);
  screen::PrintAt(row, col, "Not ASCII, skipped...", kNotTextAttr);
  if (HasBackupEnding(foundName)) screen::PrintAt(row, col, "Back-Up file, skipped...", kNotTextAttr);
}

}  // namespace

void RunSearchReplace(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
                      std::int32_t fileCount, int makeBackups) {
  const int runWindow = SearchReplaceWindowOpen();
  std::int32_t totalHits = 0;
  // The names are taken now: backups this run makes are never walked, and
  // the walk ends with the names instead of handing on an empty one.
  const std::vector<std::string> names = RunFileNames(fileMask);
  const std::size_t turns = std::min(names.size(), static_cast<std::size_t>(std::max(fileCount, 0)));
  for (std::size_t i = 0; i < turns; ++i) {
    const std::string& name = names[i];
    if (IsWorkFileName(name)) continue;
    const std::string shown = ShownName(name);
    SearchReplaceWindowList(shown);
    if (IsTextFile(name) != common::kFalse) {
      ProcessFile(searchText, replaceText, MaskDirectory(fileMask, name) + name, shown, totalHits, makeBackups);
    } else {
      SkipStatus(name, shown);
    }
    WaitTicks(6);
  }
  HitReport(runWindow, totalHits);
}

}  // namespace engine
