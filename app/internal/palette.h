// The program's colour schemes, handed to WindowOpen, and its alarm tone.
#pragma once

namespace app {

// The four colours a window is opened with.
struct Palette {
  int textFg = 0, textBg = 0, frameFg = 0, frameBg = 0;
  bool operator==(const Palette&) const = default;
};

// The palettes give monochrome values until start-up has set the app
// state's colourDisplay.
Palette PaletteGreen();
Palette PaletteRed();
Palette PaletteCyan();
Palette PaletteMono();

// 100 Hz, then 50 Hz, 2.5 ticks each.
void AlarmSound();

// high = value / 256 truncated toward zero, low = value - 256 * high.
void SplitWord(int value, int& high, int& low);

}  // namespace app
