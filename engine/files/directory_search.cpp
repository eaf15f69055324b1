/*
 * Finds the regular files or directories that a mask names, working from an open folder's
 * descriptor. A mask is split, its directory opened once, and ForEachMatch hands each matching
 * entry to a callback that decides whether the walk goes on. Entries are looked up relative to
 * that same descriptor, so the listing and the lookups concern one directory even if its path is
 * renamed meanwhile.
 */
#include "engine/files/directory_search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "engine/files/folder.h"
#include "engine/files/name_match.h"
#include "engine/files/run_time_error.h"
#include "engine/sys/system_calls.h"

namespace engine {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { sys::CloseDirectory(dir); }
};
using Listing = std::unique_ptr<DIR, DirCloser>;

// Calls `take` with each entry of the directory whose name matches.
template <typename Take>
void ForEachMatch(int folderFd, std::string_view pattern, Take take) {
  const Listing dir(sys::OpenDirectory(folderFd, "."));
  if (!dir) RaiseErrno(errno);
  while (const dirent* entry = sys::ReadDirectory(dir.get())) {
    // A callback that returns false ends the walk here, before the errno check below, so an errno
    // left by its own calls is not taken for a read failure.
    if (WildcardMatches(pattern, entry->d_name) && !take(*entry)) return;
  }
  // One that cannot be read to its end is an error, never taken for an
  // empty one.
  if (errno != 0) RaiseErrno(errno);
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

std::vector<FoundFile> ListRegularFiles(int folderFd, std::string_view pattern, bool withSizes) {
  std::vector<FoundFile> found;
  ForEachMatch(folderFd, pattern, [&](const dirent& entry) {
    const std::string_view name = entry.d_name;
    if (name.empty() || name.front() == '.') return true;
    struct stat info {};
    const bool needStat = withSizes || entry.d_type == DT_UNKNOWN;
    // An entry that cannot be looked up, such as one deleted since it was listed, is passed over
    // and the walk goes on.
    if (needStat && sys::FstatAt(folderFd, entry.d_name, info) != 0) return true;
    const bool regular = needStat ? S_ISREG(info.st_mode) : entry.d_type == DT_REG;
    if (regular) found.push_back({std::string(name), needStat ? info.st_size : 0});
    return true;
  });
  std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  return found;
}

std::vector<FoundFile> ListFolder(const Folder& folder, std::string_view pattern, bool withSizes) {
  if (!folder.fd.Valid()) {
    // A directory that is not there, or no directory, holds no files.
    if (folder.error == ENOENT || folder.error == ENOTDIR || folder.error == ELOOP) return {};
    // The error was kept when the folder was opened, as errno may have changed since.
    RaiseErrno(folder.error);
  }
  return ListRegularFiles(folder.fd.Get(), pattern, withSizes);
}

std::vector<FoundFile> FindRegularFiles(std::string_view mask, bool withSizes) {
  const MaskParts parts = SplitMask(mask);
  // The temporary Folder lives until the whole expression ends, so its descriptor stays open
  // during the listing.
  return ListFolder(OpenFolder(parts.directory), parts.pattern, withSizes);
}

bool AnyDirectoryMatches(std::string_view mask) {
  const MaskParts parts = SplitMask(mask);
  const Folder folder = OpenFolder(parts.directory);
  if (!folder.fd.Valid()) return false;
  bool found = false;
  try {
    ForEachMatch(folder.fd.Get(), parts.pattern, [&](const dirent& entry) {
      struct stat info {};
      if (sys::FstatAt(folder.fd.Get(), entry.d_name, info) != 0) return true;
      // A link counts as a directory where a mask through it would open one.
      found = S_ISDIR(info.st_mode) ||
              (S_ISLNK(info.st_mode) && OpenFolder(parts.directory + entry.d_name).fd.Valid());
      // One directory is enough: the first hit stops the walk.
      return !found;
    });
  } catch (const RunTimeError&) {
    // A failed read counts as no match: a hit would have ended the walk before the error could be
    // raised, so found is still false.
    return found;
  }
  return found;
}

}  // namespace engine
