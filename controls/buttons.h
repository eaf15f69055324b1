// The controls of all windows in one table: command buttons, check boxes,
// option buttons, invisible press and release areas and scroll bars. Every
// operation acts on the controls of the current window.
#pragma once

#include <string>

namespace controls {

inline constexpr int kButtonRows = 50;
inline constexpr int kButtonTextLength = 30;

// Kinds.
inline constexpr int kCommandButton = 1;
inline constexpr int kCheckBox = 2;
inline constexpr int kOptionButton = 3;
inline constexpr int kPressArea = 4;
inline constexpr int kReleaseArea = 5;
inline constexpr int kVerticalScrollBar = 6;
inline constexpr int kHorizontalScrollBar = 7;

// States of a command button.
inline constexpr int kButtonNormal = 1;
inline constexpr int kButtonDefault = 2;  // brackets highlighted
inline constexpr int kButtonPressed = 3;
// States of a check box or option button.
inline constexpr int kChoiceOff = 1;
inline constexpr int kChoiceOn = 2;

inline constexpr char kResizableRefusal[] = "Cannot open button on window that can be re-sized!";
inline constexpr char kButtonParameterError[] = "Error in Button Parameter";

struct ButtonEntry {
  int Id = -1;      // unique within its window; -1 in a free row
  int Window = -1;  // owning window; -1 in a free row
  std::string Text;  // kButtonTextLength characters, blank-padded
  int State = 0;
  int Row = 0;  // window-relative first cell
  int Col = 0;
  int LastRow = 0;  // kinds 4, 5, 6
  int LastCol = 0;  // kinds 4, 5, 7
  int Kind = 0;
};

// Adds a control to the current window and draws it. A scroll-bar state is
// clamped to its track and handed back through state. An invalid kind and
// state pair is a programming error: the program ends with a message.
void ButtonOpen(int id, int& state, const std::string& text, int row, int col, int lastRow, int lastCol, int kind);
// Erases the control and drops its row; id 0 closes every control of the
// current window.
void ButtonClose(int id);
int ButtonGetState(int id);
void ButtonSetState(int id, int state);
void ButtonDraw(int id);
// The table row (1..50) of the current window's control with that id, or 0.
int ButtonFind(int id);
// Row 1..count of the table; the caller checks the row number.
const ButtonEntry& ButtonRow(int row);
int ButtonCount();

}  // namespace controls
