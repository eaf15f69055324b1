#include "engine/file_selection.h"

#include <algorithm>
#include <limits>

#include "common/vocabulary.h"
#include "engine/files/directory_search.h"
#include "engine/files/name_match.h"

namespace engine {
namespace {

// No dot is needed: "NOTES.BAK" and "rollbak" both end in a backup's letters. A shorter name is
// returned whole, as substr would throw on a start past the end.
std::string_view LastThree(std::string_view name) { return name.substr(name.size() < 3 ? 0 : name.size() - 3); }

}  // namespace

std::vector<std::string> DirectorySearch(const std::string& mask) {
  std::vector<std::string> names;
  for (FoundFile& file : FindRegularFiles(mask, false)) names.push_back(std::move(file.name));
  return names;
}

std::int32_t CountMatchingFiles(const std::string& mask, Reach reach) {
  const MaskParts parts = SplitMask(mask);
  Folder folder = OpenFolder(parts.directory);
  FolderWalk walk(folder, parts.pattern, reach);
  std::size_t count = 0;
  WalkedFolder step;
  while (walk.Next(step)) count += step.files.size();
  return static_cast<std::int32_t>(std::min<std::size_t>(count, std::numeric_limits<std::int32_t>::max()));
}

std::string MaskDirectory(const std::string& mask, const std::string& /*foundName*/) {
  return SplitMask(mask).directory;
}

int IsTextFile(const std::string& foundName) {
  const std::string_view ending = LastThree(foundName);
  const bool skipped = std::any_of(SkipExtensions.begin(), SkipExtensions.end(),
                                   [&](std::string_view skip) { return EqualsIgnoringCase(ending, skip); });
  return skipped ? common::kFalse : common::kTrue;
}

// IsTextFile refuses these names too, since "BAK" is among its endings; this tells a backup from
// the rest.
bool HasBackupEnding(const std::string& foundName) { return EqualsIgnoringCase(LastThree(foundName), "BAK"); }

}  // namespace engine
