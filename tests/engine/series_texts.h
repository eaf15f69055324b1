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

// Whether `bytes` are what a cut leaves of a copy meant to hold `whole`
// (a kept copy that a start cannot prove its record's): no longer than
// it, each 4 KiB block its own or zeros.
inline bool IsCutCopyOf(const std::string& bytes, const std::string& whole) {
  constexpr std::size_t kBlock = 4096;
  bool fits = bytes.size() <= whole.size();
  for (std::size_t at = 0; fits && at < bytes.size(); at += kBlock) {
    const std::string block = bytes.substr(at, kBlock);
    fits = block == whole.substr(at, block.size()) || block.find_first_not_of('\0') == std::string::npos;
  }
  return fits;
}

}  // namespace engine::testing
