// A whole run: every matching file listed, filtered by name, processed,
// and the total of hits reported.
#pragma once

#include <cstdint>
#include <string>

namespace engine {

// The texts and the mask are as they go to the file system.
void RunSearchReplace(const std::string& searchText, const std::string& replaceText, const std::string& fileMask,
                      std::int32_t fileCount, int makeBackups);

}  // namespace engine
