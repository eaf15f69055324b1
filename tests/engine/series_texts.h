// The texts of the series that cut runs short (power cuts, crash images):
// every third file has no hit, the others "abc" twice a line, CR LF.
#pragma once

#include <cstddef>
#include <string>

namespace engine::testing {

inline std::string SeriesOldText(int file, std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    text += (file % 3 == 2 ? "no hit here, line " : "abc and more abc, line ") + std::to_string(line) + "\r\n";
  }
  return text;
}

// The old text with every "abc" replaced, as a run replaces it.
inline std::string SeriesNewText(const std::string& old, const std::string& replace) {
  std::string text;
  for (std::size_t at = 0;;) {
    const std::size_t hit = old.find("abc", at);
    text += old.substr(at, hit - at);
    if (hit == std::string::npos) return text;
    text += replace;
    at = hit + 3;
  }
}

}  // namespace engine::testing
