// Searching and replacing in one file through the work file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// The work file always lies in the current directory.
inline constexpr std::string_view kWorkFileName = "TEMP.$$$";

// Whether a found name is the work file's, ignoring case.
bool IsWorkFileName(std::string_view foundName);

// Replaces every occurrence of searchText in the file's lines by
// replaceText, through the work file, and adds the replacements made to
// TotalHits. fullName names the file for every file operation; foundName is
// the name as the run window shows it, which places the status texts (on
// the console cursor's row, at most 17, column 21 + its length). A file
// without a hit is left untouched. Opening, creating, reading, writing and
// deleting failures raise RunTimeError.
void ProcessFile(const std::string& searchText, const std::string& replaceText, const std::string& fullName,
                 const std::string& foundName, std::int32_t& TotalHits, int makeBackups);

}  // namespace engine
