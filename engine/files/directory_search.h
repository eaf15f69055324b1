// The directory search by mask beneath the file walk, the size sum and the
// directory test. A mask is a directory part and a name pattern; "/" and
// "\" both separate directories, and the pattern holds the wildcards.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/files/folder.h"

namespace engine {

struct MaskParts {
  std::string directory;  // up to and including the last separator, "\" turned into "/"; "" for the current one
  std::string pattern;    // "*.*" for an empty one
};

MaskParts SplitMask(std::string_view mask);

struct FoundFile {
  std::string name;
  off_t size = 0;  // only when asked for
};

// Regular files in the open directory whose names match, hidden names left
// out, sorted by name. No entry is ever opened. A directory that cannot be
// read to its end raises its run-time error.
std::vector<FoundFile> ListRegularFiles(int folderFd, std::string_view pattern, bool withSizes);

struct FolderListing {
  std::vector<FoundFile> files;  // as ListRegularFiles gives them, without sizes
  // Its directories, hidden ones and links left out, sorted by name.
  std::vector<std::string> subfolders;
};

// Both from one reading of the open directory: 0, or the errno of one
// that cannot be read to its end, never taken for an empty one.
int ListFilesAndSubfolders(int folderFd, std::string_view pattern, FolderListing& listing);

// The same for a mask: its directory is opened first (OpenFolder, links
// followed); one that does not exist gives none.
std::vector<FoundFile> FindRegularFiles(std::string_view mask, bool withSizes);

// The files of a mask's opened folder, as FindRegularFiles gives them.
std::vector<FoundFile> ListFolder(const Folder& folder, std::string_view pattern, bool withSizes);
// The same with its subfolders, from one reading.
void ListFolder(const Folder& folder, std::string_view pattern, FolderListing& listing);

// Whether an entry that matches the mask's pattern in its directory is a
// directory, or a link to one (hidden names included).
bool AnyDirectoryMatches(std::string_view mask);

}  // namespace engine
