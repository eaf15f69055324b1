// One-line text entry fields of all windows in one table. The editing
// itself runs inside WindowDo.
#pragma once

#include <string>

namespace controls {

inline constexpr int kEditFieldRows = 20;
inline constexpr int kEditFieldSlot = 255;  // the text, a NUL, blanks

inline constexpr char kEditFieldResizableRefusal[] = "EditField cannot be opened on a window that can be re-sized!";

struct EditFieldEntry {
  int Id = 0;      // unique within its window; 0 in a free row
  int Window = 0;  // owning window; 0 in a free row
  // The text followed by a NUL, blank-padded to kEditFieldSlot; the NUL
  // keeps blanks typed at the end. Without a NUL the slot counts whole.
  std::string Text;
  int Fg = 0;
  int Bg = 0;
  int Row = 0;  // window-relative
  int Col = 0;
  int Width = 0;      // cells shown
  int MaxLength = 0;  // most characters accepted
};

// Adds a field to the current window and shows it. fg and bg both 0 take
// the window's frame colours.
void EditFieldOpen(int id, const std::string& text, int row, int col, int fg, int bg, int width, int maxLength);
// Blanks the field and drops its row; id 0 closes every field of the
// current window.
void EditFieldClose(int id);
std::string EditFieldGetText(int id);
// Stores a new text in the field without touching the screen; the caller
// shows it.
void EditFieldSetText(int id, const std::string& text);
// The table row (1..20) of the current window's field with that id, or 0.
int EditFieldFind(int id);
const EditFieldEntry& EditFieldRow(int row);
int EditFieldCount();
// kTrue while the keyboard's Insert toggle is on, as last seen by editing.
int InsertMode();

}  // namespace controls
