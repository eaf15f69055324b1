// The program's colour schemes, handed to WindowOpen, and its alarm tone.
#pragma once

namespace app {

// The palettes give monochrome values until the program has opened its
// first window (the app state's colourDisplay).
void PaletteGreen(int& textFg, int& textBg, int& frameFg, int& frameBg);
void PaletteRed(int& textFg, int& textBg, int& frameFg, int& frameBg);
void PaletteCyan(int& textFg, int& textBg, int& frameFg, int& frameBg);
void PaletteMono(int& textFg, int& textBg, int& frameFg, int& frameBg);

// 100 Hz, then 50 Hz, 2.5 ticks each.
void AlarmSound();

// high = value / 256 truncated toward zero, low = value - 256 * high.
void SplitWord(int value, int& high, int& low);

}  // namespace app
