/*
 * Turns a mask into a sorted list of regular files, or into a yes or no on whether a directory
 * matches it. Both searches split the mask, open its directory by path and test each entry's name
 * against the pattern. The handle closes the directory however the search ends. The file search
 * raises an error for a directory it cannot read, where the directory test answers false if it
 * cannot open one.
 */
#include "engine/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/name_match.h"
#include "engine/run_time_error.h"
#include "engine/system_calls.h"

namespace engine {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { sys::CloseDirectory(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

DirHandle OpenDirectory(const std::string& directory) {
  return DirHandle(sys::OpenDirectory(directory.empty() ? "." : directory));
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
  // A directory that is not there holds no files; one that cannot be read
  // to its end is an error, never taken for an empty one.
  if (!dir && errno != ENOENT && errno != ENOTDIR) RaiseErrno(errno);
  if (!dir) return found;
  const dirent* entry = nullptr;
  while ((entry = sys::ReadDirectory(dir.get()))) {
    const std::string_view name = entry->d_name;
    if (name.empty() || name.front() == '.' || !WildcardMatches(parts.pattern, name)) continue;
    struct stat info {};
    // The listing's own type saves a stat for each file, but some file systems report DT_UNKNOWN.
    const bool needStat = withSizes || entry->d_type == DT_UNKNOWN;
    if (needStat && fstatat(dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    const bool regular = needStat ? S_ISREG(info.st_mode) : entry->d_type == DT_REG;
    if (regular) found.push_back({std::string(name), needStat ? info.st_size : 0});
  }
  // A null entry means the end or a failed read; errno tells which.
  if (errno != 0) RaiseErrno(errno);
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

bool AnyDirectoryMatches(std::string_view mask) {
  const MaskParts parts = SplitMask(mask);
  const DirHandle dir = OpenDirectory(parts.directory);
  if (!dir) return false;
  while (const dirent* entry = sys::ReadDirectory(dir.get())) {
    if (!WildcardMatches(parts.pattern, entry->d_name)) continue;
    struct stat info {};
    // Flags of 0 follow links, so a link to a directory counts.
    if (fstatat(dirfd(dir.get()), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) return true;
  }
  return false;
}

}  // namespace engine
