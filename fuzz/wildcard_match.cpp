// engine::WildcardMatches against a plain recursive matcher of DOS
// wildcards: "*" any run of characters, "?" one character, a-z folded,
// and "*.*" every name, also one without a dot.
//
// Input: the mask's length (byte % 80), the mask as typed (CP437, turned
// into UTF-8 as the program does), then the name (any bytes, at most 255).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/files/name_match.h"
#include "fuzz/fuzz_support.h"
#include "screen/cp437.h"

namespace {

constexpr std::size_t kLongestMask = 79;
constexpr std::size_t kLongestName = 255;

// A character is a UTF-8 sequence (a lead byte C2h-F4h with its
// continuation bytes), else one byte.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) length = 1;
    }
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 'a' - 'A';
    if (y >= 'a' && y <= 'z') y -= 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

class ModelMatcher {
 public:
  ModelMatcher(std::string_view mask, std::string_view name)
      : mask_(Characters(mask)), name_(Characters(name)), known_((mask_.size() + 1) * (name_.size() + 1), -1) {}

  // Whether the mask from its character m on matches the name from n on;
  // the answers are kept only to spare the time of many stars.
  bool Matches(std::size_t m = 0, std::size_t n = 0) {
    signed char& known = known_[m * (name_.size() + 1) + n];
    if (known < 0) known = Decide(m, n) ? 1 : 0;
    return known == 1;
  }

 private:
  bool Decide(std::size_t m, std::size_t n) {
    if (m == mask_.size()) return n == name_.size();
    if (mask_[m] == "*") return Matches(m + 1, n) || (n < name_.size() && Matches(m, n + 1));
    if (n == name_.size()) return false;
    if (mask_[m] == "?") return Matches(m + 1, n + 1);
    return SameIgnoringCase(mask_[m], name_[n]) && Matches(m + 1, n + 1);
  }

  std::vector<std::string_view> mask_, name_;
  std::vector<signed char> known_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t typed = std::min<std::size_t>(data[0] % (kLongestMask + 1), size - 1);
  const char* bytes = reinterpret_cast<const char*>(data) + 1;
  const std::string mask = screen::Cp437ToUtf8(std::string_view(bytes, typed));
  const std::string_view name(bytes + typed, std::min(size - 1 - typed, kLongestName));

  const bool expected = mask == "*.*" || ModelMatcher(mask, name).Matches();
  fuzz::Require(engine::WildcardMatches(mask, name) == expected, "the mask matches as the model says");
  return 0;
}
