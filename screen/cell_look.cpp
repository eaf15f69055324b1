#include "screen/internal/cell_look.h"

#include <array>
#include <string_view>

#include "screen/cp437.h"

namespace screen::detail {
namespace {

// Terminal colour numbers order red and blue the other way round.
constexpr std::array<int, 8> kTerminalColour = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kTerminalBright = 8;

// Curses fixes pair 0 as light grey on black (the terminal is told so), so
// that colour takes it and black on black takes that colour's place: the
// pairs run from 0 and an 8-colour terminal's 64 pairs hold them all.
constexpr int kLightGreyOnBlack = 7;
// A swap of two numbers, so it also turns a pair back into its colours.
int PairSwap(int n) { return n == kLightGreyOnBlack ? 0 : n == 0 ? kLightGreyOnBlack : n; }

// Bytes 00h-1Fh, then 80h-FFh; 7Fh (a house) stands apart.
constexpr std::string_view kLowLookAlikes = " oO*****#o#oodd*><|!PS-|^v><L-^v";
constexpr char kHouseLookAlike = '^';
constexpr std::string_view kHighLookAlikes =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGnEoutOOOd8oen"
    "=+><||/~o..vn2# ";
static_assert(kLowLookAlikes.size() == 0x20 && kHighLookAlikes.size() == 0x80);

// The terminal's own line-drawing character for a CP437 byte, or 0.
char LineDrawing(std::uint8_t ch) {
  switch (ch) {
    case 0xC4: case 0xCD: return 'q';
    case 0xB3: case 0xBA: return 'x';
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return 'k';
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return 'm';
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return 'j';
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return 't';
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return 'u';
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return 'n';
    case 0xB0: case 0xB1: case 0xB2: return 'a';
    case 0xDB: return '0';
    case 0xFE: case 0xF9: case 0xFA: case 0x07: return '~';
    case 0xF8: return 'f';
    case 0xF1: return 'g';
    case 0xF3: return 'y';
    case 0xF2: return 'z';
    case 0xE3: return '{';
    case 0x9C: return '}';
    case 0x04: return '`';
    case 0x18: case 0x1E: return '-';
    case 0x19: case 0x1F: return '.';
    case 0x1A: case 0x10: return '+';
    case 0x1B: case 0x11: return ',';
    default: return 0;
  }
}

void GlyphChoose(std::uint8_t ch, const TerminalTraits& traits, CellLook& look) {
  const char32_t glyph = Cp437Glyph(ch);
  if (traits.utf8 || glyph < 0x80) {
    look.glyph = glyph;
  } else if ((look.lineDrawing = LineDrawing(ch)) == 0) {
    // Outside UTF-8 the frames come from the terminal's line-drawing set,
    // and what the locale cannot show from its ASCII look-alike.
    const bool shows = traits.localeShows != nullptr && traits.localeShows(glyph);
    look.glyph = shows ? glyph : static_cast<char32_t>(AsciiLookAlike(ch));
  }
}

}  // namespace

CellLook LookOf(Cell cell, const TerminalTraits& traits) {
  CellLook look;
  const int fg = cell.attr & 15;
  const int bg = (cell.attr >> 4) & 7;
  look.blink = (cell.attr & 0x80) != 0;
  if (traits.colours) {
    const int foregrounds = traits.brightColours ? 16 : 8;
    look.pair = PairSwap(bg * foregrounds + fg % foregrounds);
    look.bold = !traits.brightColours && (fg & 8) != 0;
  } else {
    look.reverse = bg != 0;
  }
  GlyphChoose(cell.ch, traits, look);
  return look;
}

ColourDepth ColourDepthOf(int colours, int pairs) {
  if (colours < 8 || pairs < PairsUsed(false)) return {};
  return {true, colours >= 16 && pairs >= PairsUsed(true)};
}

int PairsUsed(bool brightColours) { return 8 * (brightColours ? 16 : 8); }

PairColours ColoursOfPair(int pair, bool brightColours) {
  const int foregrounds = brightColours ? 16 : 8;
  const int fg = PairSwap(pair) % foregrounds;
  const int bg = PairSwap(pair) / foregrounds;
  return {kTerminalColour[fg & 7] + (fg & 8 ? kTerminalBright : 0), kTerminalColour[bg & 7]};
}

char AsciiLookAlike(std::uint8_t byte) {
  if (byte < 0x20) return kLowLookAlikes[byte];
  if (byte == 0x7F) return kHouseLookAlike;
  if (byte >= 0x80) return kHighLookAlikes[byte - 0x80];
  return static_cast<char>(byte);
}

}  // namespace screen::detail
