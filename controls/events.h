// The event loop: WindowDo waits on the current window until a key or a
// mouse action makes an event, and WindowEventInfo hands the event out.
#pragma once

namespace controls {

// Event codes.
inline constexpr int kEventButton = 1;
inline constexpr int kEventEditField = 2;
inline constexpr int kEventWindowClick = 3;
inline constexpr int kEventCloseBox = 4;
inline constexpr int kEventHelp = 5;
inline constexpr int kEventEnter = 6;
inline constexpr int kEventTab = 7;
inline constexpr int kEventBackTab = 8;
inline constexpr int kEventEscape = 9;
inline constexpr int kEventUp = 10;
inline constexpr int kEventDown = 11;
inline constexpr int kEventLeft = 12;
inline constexpr int kEventRight = 13;
inline constexpr int kEventSpace = 14;
inline constexpr int kEventWindowMoved = 15;
inline constexpr int kEventHome = 16;
inline constexpr int kEventEnd = 17;
inline constexpr int kEventPageUp = 18;
inline constexpr int kEventPageDown = 19;
inline constexpr int kEventInsert = 21;

// Selectors of WindowEventInfo.
inline constexpr int kInfoEvent = 0;
inline constexpr int kInfoButton = 1;
inline constexpr int kInfoEditField = 2;
inline constexpr int kInfoWindowClick = 3;
inline constexpr int kInfoAreaRow = 17;
inline constexpr int kInfoAreaCol = 18;
inline constexpr int kInfoScroll = 19;

// Scroll values of a press on a scroll bar's arrows; the track gives 1..n.
inline constexpr int kScrollFirstArrow = -1;
inline constexpr int kScrollLastArrow = -2;

// Returns when an event is pending. editFieldId, when it names a field of
// the current window, is edited; otherwise focusButtonId (0 = none) is where
// the text cursor rests. cursorOffset above 0 is the cell the edit cursor
// starts at; after kEventInsert it holds the cursor's cell.
void WindowDo(int focusButtonId, int editFieldId, int& cursorOffset);
// Selector 0 latches the pending details and returns the event code.
int WindowEventInfo(int selector);
// The topmost window whose frame holds the cell, or 0.
int WindowAt(int row, int col);

}  // namespace controls
