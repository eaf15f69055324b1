// The fixed background: title line, blue desktop, status line.
#pragma once

namespace app {

inline constexpr int kIndicatorRow = 25;
inline constexpr int kIndicatorCol = 35;

void DrawMainScreen();

}  // namespace app
