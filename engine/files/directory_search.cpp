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

// Calls `take` with each entry of the open directory until it says to
// stop: 0, or the errno of a directory that cannot be read to its end.
template <typename Take>
int ForEachEntry(int folderFd, Take take) {
  const Listing dir(sys::OpenDirectory(folderFd, "."));
  if (!dir) return errno;
  while (const dirent* entry = sys::ReadDirectory(dir.get())) {
    if (!take(*entry)) return 0;
  }
  return errno;
}

// The regular files that match and, when `subfolders` is given, the
// directories, hidden names left out, each sorted by name. An entry is
// looked at (never followed) only where its listing does not say what it
// is, or for a size.
int ReadFolder(int folderFd, std::string_view pattern, bool withSizes, std::vector<FoundFile>& files,
               std::vector<std::string>* subfolders) {
  const int error = ForEachEntry(folderFd, [&](const dirent& entry) {
    const std::string_view name = entry.d_name;
    if (name.empty() || name.front() == '.') return true;
    const bool matches = WildcardMatches(pattern, name);
    const bool maybeFolder = subfolders && (entry.d_type == DT_DIR || entry.d_type == DT_UNKNOWN);
    if (!matches && !maybeFolder) return true;
    struct stat info {};
    const bool needStat = entry.d_type == DT_UNKNOWN || (matches && withSizes);
    if (needStat && sys::FstatAt(folderFd, entry.d_name, info) != 0) return true;
    const bool regular = needStat ? S_ISREG(info.st_mode) : entry.d_type == DT_REG;
    const bool folder = needStat ? S_ISDIR(info.st_mode) : entry.d_type == DT_DIR;
    if (matches && regular) files.push_back({std::string(name), needStat ? info.st_size : 0});
    if (subfolders && folder) subfolders->emplace_back(name);
    return true;
  });
  std::sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) { return a.name < b.name; });
  if (subfolders) std::sort(subfolders->begin(), subfolders->end());
  return error;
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
  if (const int error = ReadFolder(folderFd, pattern, withSizes, found, nullptr)) RaiseErrno(error);
  return found;
}

int ListFilesAndSubfolders(int folderFd, std::string_view pattern, FolderListing& listing) {
  return ReadFolder(folderFd, pattern, false, listing.files, &listing.subfolders);
}

namespace {

// A mask's folder that is not there, or no directory, holds no files; one
// that cannot be opened raises its error.
bool HoldsNothing(const Folder& folder) {
  if (folder.fd.Valid()) return false;
  if (folder.error == ENOENT || folder.error == ENOTDIR || folder.error == ELOOP) return true;
  RaiseErrno(folder.error);
}

}  // namespace

std::vector<FoundFile> ListFolder(const Folder& folder, std::string_view pattern, bool withSizes) {
  if (HoldsNothing(folder)) return {};
  return ListRegularFiles(folder.fd.Get(), pattern, withSizes);
}

void ListFolder(const Folder& folder, std::string_view pattern, FolderListing& listing) {
  if (HoldsNothing(folder)) return;
  if (const int error = ListFilesAndSubfolders(folder.fd.Get(), pattern, listing)) RaiseErrno(error);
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
  // A directory that cannot be read to its end answers with what was read.
  ForEachEntry(folder.fd.Get(), [&](const dirent& entry) {
    struct stat info {};
    if (!WildcardMatches(parts.pattern, entry.d_name) || sys::FstatAt(folder.fd.Get(), entry.d_name, info) != 0) {
      return true;
    }
    // A link counts as a directory where a mask through it would open one.
    found = S_ISDIR(info.st_mode) || (S_ISLNK(info.st_mode) && OpenFolder(parts.directory + entry.d_name).fd.Valid());
    return !found;
  });
  return found;
}

}  // namespace engine
