// Comparing names as the program does: only a-z fold to A-Z, and masks
// use DOS wildcards.
#pragma once

#include <string_view>

namespace engine {

inline unsigned char FoldCase(unsigned char byte) { return byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b);

// "*" is any run of characters, "?" one character (a UTF-8 sequence counts
// as one), everything else matches itself ignoring case; "*.*" matches
// every name, also one without a dot.
bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace engine
