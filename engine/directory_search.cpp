#include "engine/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

#include "engine/name_match.h"

namespace engine {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenDirectory(const std::string& directory) {
  return DirHandle(opendir(directory.empty() ? "." : directory.c_str()));
}

}  // namespace

MaskParts SplitMask(std::string_view mask) {
  const std::size_t last = mask.find_last_of("/\\");
  MaskParts parts;
  if (last != std::string_view::npos) {
    parts.directory.assign(mask.substr(0, last + 1));
    std::replace(parts.directory.begin(), parts.directory.end(), '\\', '/');
    parts.pattern.assign(mask.substr(last + 1));
  } else {
    parts.pattern.assign(mask);
  }
  if (parts.pattern.empty()) parts.pattern = "*.*";
  return parts;
}

std::vector<FoundFile> FindRegularFiles(std::string_view mask, bool withSizes) {
  const MaskParts parts = SplitMask(mask);
  std::vector<FoundFile> found;
  const DirHandle dir = OpenDirectory(parts.directory);
  if (!dir) return found;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.' || !WildcardMatches(parts.pattern, name)) continue;
    struct stat info {};
    const bool needStat = withSizes || entry->d_type == DT_UNKNOWN;
    if (needStat && fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool regular = needStat ? S_ISREG(info.st_mode) : entry->d_type == DT_REG;
    if (regular) found.push_back({std::string(name), needStat ? info.st_size : 0});
  }
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

bool AnyDirectoryMatches(std::string_view mask) {
  const MaskParts parts = SplitMask(mask);
  const DirHandle dir = OpenDirectory(parts.directory);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir.get())) {
    if (!WildcardMatches(parts.pattern, entry->d_name)) continue;
    struct stat info {};
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) return true;
  }
  return false;
}

}  // namespace engine
