/*
 * Turns a style number into the border string that drawing code indexes by position: frame
 * characters first, then the shadow and title marks. BorderHas answers questions about a style by
 * building that same string, so both agree on what a style contains.
 */
#include <cstdlib>

#include "window/window.h"
#include "window/window_output.h"

namespace window {
namespace {

constexpr int kLastComposedStyle = 23;

const char* BaseChars(int base) {
  switch (base) {
    case kStyleSingleFrame:
      return "\xDA\xC4\xBF\xB3\x20\xB3\xC0\xC4\xD9\xC3\xC4\xB4";
    case kStyleDoubleFrame:
      return "\xC9\xCD\xBB\xBA\x20\xBA\xC8\xCD\xBC\xCC\xCD\xB9";
    default:
      return "            ";
  }
}

}  // namespace

std::string BorderStyleString(int style) {
  // The sign is the modal flag; long long keeps the most negative int safe.
  const long long magnitude = std::llabs(static_cast<long long>(style));
  // Styles 0 and 99 both end here: a blank frame that still carries both marks.
  if (magnitude < 1 || magnitude > kLastComposedStyle) return std::string(BaseChars(0)) + kShadowMark + kTitleMark;
  const int number = static_cast<int>(magnitude);
  // Integer division drops the three low flags: style 19 gives base 16 and keeps its movable and
  // close-box bits for the tests below.
  const int base = number / kStyleSingleFrame * kStyleSingleFrame;
  std::string chars = BaseChars(base);
  if ((number & kStyleMovable) != 0) chars[kBorderTopLine] = kDragMark;
  if ((number & kStyleCloseBox) != 0) chars[kBorderTopLeft] = kCloseMark;
  if ((number & kStyleResizable) != 0) chars[kBorderBottomRight] = kResizeMark;
  return chars + kShadowMark + kTitleMark;
}

bool BorderHas(int style, int position, char mark) {
  return position >= 0 && position < kBorderLength && BorderStyleString(style)[position] == mark;
}

}  // namespace window
