// The event loop: WindowDo waits on the current window until a key or a
// mouse action makes an event, and WindowEventInfo hands the event out.
#pragma once

namespace controls {

// Event codes.
inline constexpr int EventButton = 1;
inline constexpr int EventEditField = 2;
inline constexpr int EventWindowClick = 3;
inline constexpr int EventCloseBox = 4;
inline constexpr int EventHelp = 5;
inline constexpr int EventEnter = 6;
inline constexpr int EventTab = 7;
inline constexpr int EventBackTab = 8;
inline constexpr int EventEscape = 9;
inline constexpr int EventUp = 10;
inline constexpr int EventDown = 11;
inline constexpr int EventLeft = 12;
inline constexpr int EventRight = 13;
inline constexpr int EventSpace = 14;
inline constexpr int EventWindowMoved = 15;
inline constexpr int EventHome = 16;
inline constexpr int EventEnd = 17;
inline constexpr int EventPageUp = 18;
inline constexpr int EventPageDown = 19;
inline constexpr int EventInsert = 21;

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
// starts at; after EventInsert it holds the cursor's cell.
void WindowDo(int focusButtonId, int editFieldId, int& cursorOffset);
// Selector 0 latches the pending details and returns the event code.
int WindowEventInfo(int selector);
// The topmost window whose frame holds the cell, or 0.
int WindowAt(int row, int col);

}  // namespace controls
