/*
 * Chooses window colours and sounds the alarm.
 */
#include "app/internal/palette.h"

#include "app/internal/app_state.h"

#include "common/vocabulary.h"
#include "screen/text_screen.h"

namespace app {
namespace {

constexpr Palette kMono{0, 7, 0, 7};

Palette Coloured(int colour, int background) {
  // Read on each call, so a palette fetched before the flag is set stays monochrome.
  if (detail::S().colourDisplay == common::kFalse) return kMono;
  return {colour, background, colour, background};
}

}  // namespace

Palette PaletteGreen() { return Coloured(15, 10); }

Palette PaletteRed() { return Coloured(15, 4); }

Palette PaletteCyan() { return Coloured(15, 11); }

Palette PaletteMono() { return kMono; }

void AlarmSound() {
  screen::Sound(100, 2.5);
  screen::Sound(50, 2.5);
}

void SplitWord(int value, int& high, int& low) {
  // 300 gives high 1 and low 44; -300 gives high -1 and low -44.
  high = value / 256;
  low = value - 256 * high;
}

}  // namespace app
