#include "app/internal/palette.h"

#include "app/internal/app_state.h"

#include "common/vocabulary.h"
#include "screen/text_screen.h"

namespace app {
namespace {

void Set(int colour, int background, int& textFg, int& textBg, int& frameFg, int& frameBg) {
  textFg = frameFg = colour;
  textBg = frameBg = background;
}

void Coloured(int colour, int background, int& textFg, int& textBg, int& frameFg, int& frameBg) {
  if (detail::S().colourDisplay != common::kFalse) {
    Set(colour, background, textFg, textBg, frameFg, frameBg);
  } else {
    Set(0, 7, textFg, textBg, frameFg, frameBg);
  }
}

}  // namespace

void PaletteGreen(int& textFg, int& textBg, int& frameFg, int& frameBg) {
  Coloured(15, 10, textFg, textBg, frameFg, frameBg);
}

void PaletteRed(int& textFg, int& textBg, int& frameFg, int& frameBg) {
  Coloured(15, 4, textFg, textBg, frameFg, frameBg);
}

void PaletteCyan(int& textFg, int& textBg, int& frameFg, int& frameBg) {
  Coloured(15, 11, textFg, textBg, frameFg, frameBg);
}

void PaletteMono(int& textFg, int& textBg, int& frameFg, int& frameBg) { Set(0, 7, textFg, textBg, frameFg, frameBg); }

void AlarmSound() {
  screen::Sound(100, 2.5);
  screen::Sound(50, 2.5);
}

void SplitWord(int value, int& high, int& low) {
  high = value / 256;
  low = value - 256 * high;
}

}  // namespace app
