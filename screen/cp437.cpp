/*
 * Translates between code page 437 bytes, Unicode code points and UTF-8 text. Two tables give the
 * glyphs of bytes 00h-1Fh and 80h-FFh, and Reverse turns the same tables round into a lookup map,
 * so a change to a table reaches both directions. The text conversions build on these: one expands
 * high bytes through AppendUtf8, the other decodes UTF-8 and looks each character up in the map.
 */
#include "screen/cp437.h"

#include <array>
#include <unordered_map>

namespace screen {
namespace {

constexpr std::array<char32_t, 32> kLow = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

constexpr std::array<char32_t, 128> kHigh = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The map is built on the first call and never freed, so the reference stays good even while
// static objects are being destroyed.
const std::unordered_map<char32_t, unsigned char>& Reverse() {
  static const auto* map = [] {
    auto* m = new std::unordered_map<char32_t, unsigned char>;
    for (int b = 0x20; b < 0x7F; ++b) (*m)[static_cast<char32_t>(b)] = static_cast<unsigned char>(b);
    // Starts at 1 because kLow[0] is a space: from 0 it would overwrite the 20h entry and turn
    // every space into byte 00h.
    for (int b = 1; b < 0x20; ++b) (*m)[kLow[b]] = static_cast<unsigned char>(b);
    (*m)[0x2302] = 0x7F;
    for (int b = 0; b < 128; ++b) (*m)[kHigh[b]] = static_cast<unsigned char>(0x80 + b);
    (*m)[0x03B2] = 0xE1;  // beta shares the sharp s's cell
    return m;
  }();
  return *map;
}

}  // namespace

char32_t Cp437Glyph(unsigned char byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte == 0x7F) return 0x2302;
  if (byte >= 0x80) return kHigh[byte - 0x80];
  return byte;
}

// Control codes have no entry and give nullopt, while a symbol such as 263Ah gives a byte below
// 20h, here 01h.
std::optional<unsigned char> UnicodeToCp437(char32_t codepoint) {
  const auto& map = Reverse();
  const auto it = map.find(codepoint);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

// Puts the lead byte first, then six bits in each following byte: 2500h becomes E2 94 80.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    // Text bytes below 20h stay control bytes: only the screen shows glyphs.
    if (b < 0x80) {
      out.push_back(static_cast<char>(b));
    } else {
      AppendUtf8(out, kHigh[b - 0x80]);
    }
  }
  return out;
}

std::string Utf8ToCp437(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    // A length of 0 marks a byte that cannot start a character: a stray continuation byte, or F8h
    // and above.
    int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = length > 0 && i + length <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto cont = static_cast<unsigned char>(text[i + k]);
      valid = (cont & 0xC0) == 0x80;
      c = (c << 6) | (cont & 0x3F);
    }
    if (!valid) {
      out.push_back('?');
      ++i;
      continue;
    }
    // Tabs and line ends become "?" too. The output can still hold bytes below 20h, since a symbol
    // maps to its own byte: 266Ah gives 0Dh.
    const auto mapped = c >= 0x20 && c != 0x7F ? UnicodeToCp437(c) : std::nullopt;
    out.push_back(mapped ? static_cast<char>(*mapped) : '?');
    i += length;
  }
  return out;
}

}  // namespace screen
