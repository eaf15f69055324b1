/*
 * Pins the border string that a window style turns into. The string holds three rows of three
 * frame characters, then three for the separator, then the shadow and title marks, 14 in all.
 */
#include <gtest/gtest.h>

#include <climits>

#include "window/window.h"
#include "window/window_output.h"

namespace window {
namespace {

TEST(BorderStyleString, FollowsTheCompositionRuleAndIgnoresTheSign) {
  struct Case {
    int style;
    const char* border;
  };
  // 15 is 8 + 4 + 2 + 1: single lines, '+' at the bottom right, \xB0 in the top edge and '=' at
  // the top left. INT_MIN is here because its magnitude does not fit an int.
  for (const Case c : {Case{8, "\xDA\xC4\xBF\xB3 \xB3\xC0\xC4\xD9\xC3\xC4\xB4ST"},
                       {15, "=\xB0\xBF\xB3 \xB3\xC0\xC4+\xC3\xC4\xB4ST"},
                       {5, " \xB0      +   ST"},
                       {-5, " \xB0      +   ST"},
                       {16, "\xC9\xCD\xBB\xBA \xBA\xC8\xCD\xBC\xCC\xCD\xB9ST"},
                       {-18, "=\xCD\xBB\xBA \xBA\xC8\xCD\xBC\xCC\xCD\xB9ST"},
                       {23, "=\xB0\xBB\xBA \xBA\xC8\xCD+\xCC\xCD\xB9ST"},
                       {2, "=           ST"},
                       {0, "            ST"},
                       {24, "            ST"},
                       {99, "            ST"},
                       {-99, "            ST"},
                       {INT_MIN, "            ST"}}) {
    EXPECT_EQ(BorderStyleString(c.style), c.border) << c.style;
  }
}

TEST(BorderStyleString, EveryStyleCastsAShadowAndShowsItsTitle) {
  for (int style = -30; style <= 30; ++style) {
    const int magnitude = style < 0 ? -style : style;
    const std::string border = BorderStyleString(style);
    ASSERT_EQ(border.size(), static_cast<std::size_t>(kBorderLength));
    EXPECT_TRUE(BorderHas(style, kBorderShadow, kShadowMark));
    EXPECT_TRUE(BorderHas(style, kBorderTitle, kTitleMark));
    // The bit alone is not enough: 28 is 16 + 8 + 4, but lies above 23 and so shows no resize
    // mark.
    EXPECT_EQ(BorderHas(style, kBorderBottomRight, kResizeMark),
              magnitude >= 1 && magnitude <= 23 && (magnitude & kStyleResizable) != 0);
  }
  // Positions run from 0 to kBorderLength - 1; one step outside at either end answers false.
  EXPECT_FALSE(BorderHas(8, kBorderLength, 'S'));
  EXPECT_FALSE(BorderHas(8, -1, 'S'));
}

}  // namespace
}  // namespace window
