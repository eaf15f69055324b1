#include "engine/files/name_match.h"

#include <cstddef>

namespace engine {
namespace {

// Bytes of the character at `at`: a well-formed UTF-8 sequence, else one byte.
std::size_t CharLength(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  // A byte that cannot lead a UTF-8 sequence is a character of its own, as
  // the screen shows it.
  const std::size_t length = lead >= 0xF0 && lead <= 0xF4   ? 4
                             : lead >= 0xE0 && lead < 0xF0 ? 3
                             : lead >= 0xC2 && lead < 0xE0 ? 2
                                                           : 1;
  if (length == 1 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

}  // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(static_cast<unsigned char>(a[i])) != FoldCase(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

bool WildcardMatches(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") return true;
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0, n = 0;
  std::size_t starPattern = kNone, starName = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starPattern = ++p;
      starName = n;
      continue;
    }
    if (p < pattern.size() && pattern[p] == '?') {
      n += CharLength(name, n);
      ++p;
      continue;
    }
    if (p < pattern.size() &&
        FoldCase(static_cast<unsigned char>(pattern[p])) == FoldCase(static_cast<unsigned char>(name[n]))) {
      ++p;
      ++n;
      continue;
    }
    if (starPattern == kNone) return false;
    // Let the last "*" take one more character and try again.
    starName += CharLength(name, starName);
    p = starPattern;
    n = starName;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace engine
