// Which files a run walks: the directory search by mask, the directory
// part that makes a found name a full name, and the name filter.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/folder_walk.h"

namespace engine {

// Names whose last three characters are one of these are not text.
inline constexpr std::array<std::string_view, 19> SkipExtensions = {
    "COM", "EXE", "BIN", "OBJ", "SYS", "MDX", "NDX", "DBO", "LIB", "QLB",
    "ICO", "PIF", "RTL", "VOC", "BAK", "ZIP", "ZOO", "ARJ", "LZH",
};

// The names of the regular, non-hidden files that match the mask, sorted
// by name; an empty mask, or one that ends in a separator, means "*.*".
std::vector<std::string> DirectorySearch(const std::string& mask);

// The files a run over the mask takes: in its folder, or in its folder and
// every folder below it, read one folder at a time.
std::int32_t CountMatchingFiles(const std::string& mask, Reach reach = Reach::kFolder);

// What to put before a found name so that it names the file the search
// found: the mask up to its last separator, as a path ("\" becomes "/").
// The found name does not change it.
std::string MaskDirectory(const std::string& mask, const std::string& foundName);

// kFalse when the name's last three characters (ignoring case) are a skip
// ending, kTrue otherwise.
int IsTextFile(const std::string& foundName);

// Whether the name's last three characters are "BAK", ignoring case.
bool HasBackupEnding(const std::string& foundName);

}  // namespace engine
