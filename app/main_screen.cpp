#include "app/internal/main_screen.h"

#include <string>

#include "screen/text_screen.h"

namespace app {

void DrawMainScreen() {
  const std::string blanks(screen::kCols, ' ');
  screen::PrintAt(1, 1, blanks, 0x3F);
  for (int row = 2; row <= screen::kRows; ++row) screen::PrintAt(row, 1, blanks, 0x10);
  screen::PrintAt(1, 1, "Wisselmax  ASCII-Text Search and Replace Utility Vs 1.0  ", 0x3F);
  std::string status = " F1: Help";
  // Padding to the full width gives the entire row the status colour.
  status.resize(screen::kCols, ' ');
  screen::PrintAt(screen::kRows, 1, status, 0x3F);
}

void DrawUnpacedIndicator() { screen::PrintAt(kIndicatorRow, kUnpacedIndicatorCol, "Fast Run", 0x3E); }

// Both blue on cyan: they read on the status line, and on eight colours
// too, where the bright ones fade.
void DrawPreviewIndicator() { screen::PrintAt(kIndicatorRow, kPreviewIndicatorCol, "Preview", 0x31); }

void DrawSubfoldersIndicator() { screen::PrintAt(kIndicatorRow, kSubfoldersIndicatorCol, "Subfolders", 0x31); }

}  // namespace app
