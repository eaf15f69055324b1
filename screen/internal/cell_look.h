// How the real terminal shows one cell, worked out without the terminal:
// the colour pair and the bold, blink and reverse attributes of a DOS
// attribute byte, and the glyph of a CP437 byte under what the locale can
// show. The curses terminal only carries the result out.
#pragma once

#include <cstdint>

#include "screen/text_screen.h"

namespace screen::detail {

// What the terminal and the locale offer.
struct TerminalTraits {
  bool colours = false;
  bool brightColours = false;  // 16 foregrounds of their own, not bold
  bool utf8 = false;
  // Whether the locale's encoding holds the character; read outside UTF-8.
  bool (*localeShows)(char32_t) = nullptr;
};

struct CellLook {
  int pair = 0;  // unused without colours
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  // The terminal's line-drawing character, by its VT100 letter ('q' is the
  // horizontal line), or 0 when glyph is shown instead.
  char lineDrawing = 0;
  char32_t glyph = U' ';
};

CellLook LookOf(Cell cell, const TerminalTraits& traits);

// What a terminal of that many colours and colour pairs can show: colours
// at all when the pairs hold 8 x 8, and bright foregrounds of their own
// when they hold 16 x 8; else bright shows as bold.
struct ColourDepth {
  bool colours = false;
  bool brightColours = false;
};
ColourDepth ColourDepthOf(int colours, int pairs);

// The colour pairs the cells use are numbered 0 to PairsUsed() - 1; pair 0
// is light grey on black.
int PairsUsed(bool brightColours);
// A pair's foreground and background in terminal colour numbers.
struct PairColours {
  int fg = 0;
  int bg = 0;
  bool operator==(const PairColours&) const = default;
};
PairColours ColoursOfPair(int pair, bool brightColours);

// A printable ASCII character that reads like the byte's CP437 glyph.
char AsciiLookAlike(std::uint8_t byte);

}  // namespace screen::detail
