/*
 * Checks how a screen cell, a CP437 byte with a DOS attribute, is turned into what a curses
 * terminal can show. LookOf is tested in two halves: the attribute gives a colour pair with bold,
 * blink and reverse, and the byte gives a line-drawing letter or a glyph. ColourDepthOf decides
 * how many colours the pairs can cover, and ColoursOfPair turns a pair number back into colours so
 * that results can be compared. AsciiLookAlike is checked by itself for each byte value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "screen/internal/cell_look.h"

namespace screen::detail {
namespace {

// Refuses even ASCII, yet the C locale cases still expect 'z' as itself, since the look-alike of a
// printable ASCII byte is that byte.
bool NoneShown(char32_t) { return false; }
// Latin-1 is the first 256 code points: U+00E9 passes, U+221A does not and falls back to 'v'.
bool Latin1Shown(char32_t c) { return c < 0x100; }

constexpr TerminalTraits kSixteen{.colours = true, .brightColours = true, .utf8 = true};
constexpr TerminalTraits kEight{.colours = true, .brightColours = false, .utf8 = true};
constexpr TerminalTraits kMono{.colours = false, .brightColours = false, .utf8 = true};
constexpr TerminalTraits kCLocale{.colours = true, .brightColours = true, .utf8 = false, .localeShows = NoneShown};
constexpr TerminalTraits kLatin1{.colours = true, .brightColours = true, .utf8 = false, .localeShows = Latin1Shown};

// Terminal colour numbers.
constexpr int kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kWhite = 7, kBright = 8;

TEST(CellLook, AttributeToColoursBoldBlinkAndReverse) {
  struct Case {
    const char* what;
    TerminalTraits traits;
    std::uint8_t attr;
    PairColours colours;  // read only with colours
    bool bold, blink, reverse;
  };
  // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. 0x9E is
  // blink, background 1 (blue) and foreground 14 (bright yellow). With 8 colours the bright bit
  // turns into bold, so 0x1E is bold yellow on blue. Without colours a light background can only
  // show as reverse, and 0x0F shows no bold.
  const Case cases[] = {
      {"red on blue", kSixteen, 0x14, {kRed, kBlue}, false, false, false},
      {"blue on red", kSixteen, 0x41, {kBlue, kRed}, false, false, false},
      {"bright white on green", kSixteen, 0x2F, {kWhite + kBright, kGreen}, false, false, false},
      {"blinking yellow on blue", kSixteen, 0x9E, {kYellow + kBright, kBlue}, false, true, false},
      {"bright as bold on 8 colours", kEight, 0x1E, {kYellow, kBlue}, true, false, false},
      {"blink on 8 colours", kEight, 0xC4, {kRed, kRed}, false, true, false},
      {"no colours, dark background", kMono, 0x0F, {}, false, false, false},
      {"no colours, background as reverse", kMono, 0x70, {}, false, false, true},
      {"no colours, blink", kMono, 0x87, {}, false, true, false},
  };
  for (const Case& c : cases) {
    const CellLook look = LookOf(Cell{'A', c.attr}, c.traits);
    if (c.traits.colours) {
      // The range is asserted first, because the pair number is then handed to ColoursOfPair.
      ASSERT_GE(look.pair, 0) << c.what;
      ASSERT_LT(look.pair, PairsUsed(c.traits.brightColours)) << c.what;
      EXPECT_EQ(ColoursOfPair(look.pair, c.traits.brightColours), c.colours) << c.what;
    } else {
      EXPECT_EQ(look.pair, 0) << c.what;
    }
    EXPECT_EQ(look.bold, c.bold) << c.what;
    EXPECT_EQ(look.blink, c.blink) << c.what;
    EXPECT_EQ(look.reverse, c.reverse) << c.what;
  }
}

// Curses fixes pair 0 as light grey on black and knows no pair from
// COLOR_PAIRS on: every attribute must land on a pair the terminal holds
// and show its own colours there.
TEST(CellLook, EveryAttributeGetsItsColoursWithinTheTerminalsPairs) {
  struct Case {
    const char* what;
    int colours, pairs;
    ColourDepth depth;
  };
  // Full coverage needs foregrounds times 8 backgrounds: 8 x 8 = 64 pairs, or 16 x 8 = 128 with
  // bright colours. So 256 colours with 64 pairs drop to the plain eight, and 32 pairs are too few
  // for colours at all.
  const Case cases[] = {
      {"8 colours (xterm, screen, linux)", 8, 64, {true, false}},
      {"16 colours", 16, 256, {true, true}},
      {"256 colours", 256, 65536, {true, true}},
      {"256 colours but 64 pairs", 256, 64, {true, false}},
      {"too few pairs for colours", 8, 32, {false, false}},
      {"no colours", 0, 0, {false, false}},
  };
  // DOS has blue in bit 0 and red in bit 2, curses the other way round. Swapping the two bits
  // turns 1 into 4 and 6 (binary 110) into 3 (011).
  constexpr int kFromDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (const Case& c : cases) {
    const ColourDepth depth = ColourDepthOf(c.colours, c.pairs);
    ASSERT_EQ(depth.colours, c.depth.colours) << c.what;
    ASSERT_EQ(depth.brightColours, c.depth.brightColours) << c.what;
    if (!depth.colours) continue;
    EXPECT_EQ(ColoursOfPair(0, depth.brightColours), (PairColours{kWhite, 0})) << c.what;
    const TerminalTraits traits{.colours = true, .brightColours = depth.brightColours, .utf8 = true};
    // An int, since a std::uint8_t would wrap from 0xFF to 0 and never end the loop.
    for (int attr = 0; attr <= 0xFF; ++attr) {
      const CellLook look = LookOf(Cell{'A', static_cast<std::uint8_t>(attr)}, traits);
      ASSERT_GE(look.pair, 0) << c.what << " attr " << attr;
      ASSERT_LT(look.pair, c.pairs) << c.what << " attr " << attr;
      // Without bright colours the bright bit is left out of the pair: 0x1E gives foreground 6,
      // curses 3; with them it gives 14, curses 3 + 8 = 11. The background below is masked to
      // three bits to keep blink out of it.
      const int fg = attr & (depth.brightColours ? 15 : 7);
      const PairColours expected{kFromDos[fg & 7] + (fg & 8), kFromDos[(attr >> 4) & 7]};
      ASSERT_EQ(ColoursOfPair(look.pair, depth.brightColours), expected) << c.what << " attr " << attr;
    }
  }
}

TEST(CellLook, GlyphUnderEachLocale) {
  struct Case {
    const char* what;
    TerminalTraits traits;
    std::uint8_t ch;
    char lineDrawing;
    char32_t glyph;
  };
  // UTF-8 takes the glyph itself, even for frames. Elsewhere a frame or shade becomes a
  // line-drawing letter, and another byte keeps its glyph if the locale shows it, or else gets its
  // ASCII look-alike: 0x82 is U+00E9 in Latin-1 but 'e' in the C locale.
  const Case cases[] = {
      {"UTF-8 frame", kSixteen, 0xC4, 0, U'\u2500'},
      {"UTF-8 check mark", kSixteen, 0xFB, 0, U'\u221A'},
      {"UTF-8 diamond", kSixteen, 0x04, 0, U'\u2666'},
      {"UTF-8 letter", kSixteen, 'A', 0, U'A'},
      {"C locale frame", kCLocale, 0xC4, 'q', 0},
      {"C locale corner", kCLocale, 0xC9, 'l', 0},
      {"C locale shade", kCLocale, 0xB1, 'a', 0},
      {"C locale check mark", kCLocale, 0xFB, 0, U'v'},
      {"C locale accent", kCLocale, 0x82, 0, U'e'},
      {"C locale smiley", kCLocale, 0x01, 0, U'o'},
      {"C locale blank", kCLocale, 0x00, 0, U' '},
      {"C locale letter", kCLocale, 'z', 0, U'z'},
      {"Latin-1 accent", kLatin1, 0x82, 0, U'\u00E9'},
      {"Latin-1 check mark", kLatin1, 0xFB, 0, U'v'},
      {"Latin-1 frame", kLatin1, 0xBA, 'x', 0},
  };
  for (const Case& c : cases) {
    const CellLook look = LookOf(Cell{c.ch, 0x07}, c.traits);
    EXPECT_EQ(look.lineDrawing, c.lineDrawing) << c.what;
    // With a line-drawing letter the glyph is not used, so the 0 in those cases is only a filler.
    if (c.lineDrawing == 0) {
      EXPECT_EQ(look.glyph, c.glyph) << c.what;
    }
  }
}

// Each frame piece, single, double and mixed, by the VT100 letter of its
// shape: a corner drawn as another corner breaks every frame.
TEST(CellLook, EveryFrameByteGetsTheLineDrawingLetterOfItsShape) {
  struct Shape {
    const char* what;
    char letter;
    std::string_view bytes;
  };
  const Shape shapes[] = {
      {"horizontal", 'q', "\xC4\xCD"},
      {"vertical", 'x', "\xB3\xBA"},
      {"upper left", 'l', "\xDA\xC9\xD5\xD6"},
      {"upper right", 'k', "\xBF\xBB\xB8\xB7"},
      {"lower left", 'm', "\xC0\xC8\xD4\xD3"},
      {"lower right", 'j', "\xD9\xBC\xBE\xBD"},
      {"tee right", 't', "\xC3\xCC\xC6\xC7"},
      {"tee left", 'u', "\xB4\xB9\xB5\xB6"},
      {"tee down", 'w', "\xC2\xCB\xD1\xD2"},
      {"tee up", 'v', "\xC1\xCA\xCF\xD0"},
      {"cross", 'n', "\xC5\xCE\xD8\xD7"},
  };
  for (const Shape& shape : shapes) {
    for (const char byte : shape.bytes) {
      const CellLook look = LookOf(Cell{static_cast<std::uint8_t>(byte), 0x07}, kCLocale);
      // The mask undoes sign extension: where char is signed, \xC4 would otherwise print as
      // ffffffc4.
      EXPECT_EQ(look.lineDrawing, shape.letter) << shape.what << " 0x" << std::hex << (byte & 0xFF);
    }
  }
}

TEST(AsciiLookAlike, EveryByteHasAPrintableStandIn) {
  for (int b = 0; b <= 0xFF; ++b) {
    const char c = AsciiLookAlike(static_cast<std::uint8_t>(b));
    EXPECT_GE(c, 0x20) << b;
    EXPECT_LE(c, 0x7E) << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(c, b);
    }
  }
}

TEST(AsciiLookAlike, ReadsLikeTheGlyph) {
  struct Case {
    std::uint8_t byte;
    char ascii;
  };
  for (const Case c : {Case{0xFB, 'v'}, {0xB0, '#'}, {0xB2, '#'}, {0x18, '^'}, {0x19, 'v'}, {0x1B, '<'}, {0x1A, '>'},
                       {0xC4, '-'}, {0xB3, '|'}, {0xDA, '+'}, {0xCD, '='}, {0x80, 'C'}, {0x89, 'e'}, {0xFF, ' '}}) {
    // The braces widen the byte to int, so that a failure prints its number and not a raw
    // character.
    EXPECT_EQ(AsciiLookAlike(c.byte), c.ascii) << int{c.byte};
  }
}

}  // namespace
}  // namespace screen::detail
