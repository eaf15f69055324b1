// The fixed background: title line, blue desktop, status line.
#pragma once

namespace app {

inline constexpr int kIndicatorRow = 25;
inline constexpr int kIndicatorCol = 35;
inline constexpr int kUnpacedIndicatorCol = 50;
inline constexpr int kPreviewIndicatorCol = 60;
inline constexpr int kSubfoldersIndicatorCol = 69;

void DrawMainScreen();
// "Fast Run" on the status line, right of the backup indicator: the runs go
// without pauses. The status line of a paced program never shows it.
void DrawUnpacedIndicator();
// "Preview" on the status line, right of "Fast Run": the runs write nothing.
void DrawPreviewIndicator();
// "Subfolders" near the status line's end, right of "Preview": the runs
// take every folder below the mask's too. Only then is it shown.
void DrawSubfoldersIndicator();

}  // namespace app
