#include <gtest/gtest.h>

#include "screen/cp437.h"
#include "screen/locale_text.h"
#include "tests/support/test_screen.h"

namespace screen {
namespace {

TEST(Cp437, GlyphsOfTheGraphicVariant) {
  EXPECT_EQ(Cp437Glyph(0x04), U'\u2666');
  EXPECT_EQ(Cp437Glyph(0x18), U'\u2191');
  EXPECT_EQ(Cp437Glyph(0x1B), U'\u2190');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  EXPECT_EQ(Cp437Glyph(0x7F), U'\u2302');
  EXPECT_EQ(Cp437Glyph(0x89), U'\u00EB');
  EXPECT_EQ(Cp437Glyph(0xC4), U'\u2500');
  EXPECT_EQ(Cp437Glyph(0xFE), U'\u25A0');
  for (int b = 0x01; b <= 0xFF; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437Glyph(static_cast<unsigned char>(b))), b) << b;  // every glyph is distinct
  }
}

TEST(Cp437, ConvertsAtTheLocaleBoundary) {
  EXPECT_EQ(Cp437ToUtf8("be\x89indigd"), "be\xc3\xabindigd");
  EXPECT_EQ(Utf8ToCp437("caf\xc3\xa9.txt"), "caf\x82.txt");
  EXPECT_EQ(Utf8ToCp437("\xe4\xb8\xad.txt"), "?.txt");       // not in CP437
  EXPECT_EQ(Utf8ToCp437("a\xff\xc3z"), "a??z");               // malformed
  EXPECT_EQ(Utf8ToCp437("\x1b[31m"), "?[31m");                // control bytes never reach the screen raw
  EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8("\x80\x9F\xFF")), "\x80\x9F\xFF");
}

// "é" is 82h on the screen and two bytes under UTF-8; any other locale
// takes the bytes as they are.
TEST(LocaleText, ConvertsUnderUtf8AndPassesBytesOtherwise) {
  TestScreen ts;
  for (const bool utf8 : {true, false}) {
    ts.terminal.utf8 = utf8;
    EXPECT_EQ(ToScreenText("caf\xC3\xA9"), utf8 ? "caf\x82" : "caf\xC3\xA9") << utf8;
    EXPECT_EQ(ToLocaleText("caf\x82"), utf8 ? "caf\xC3\xA9" : "caf\x82") << utf8;
  }
}

}  // namespace
}  // namespace screen
