// Drawing into the current window: border strings, text at the window's
// cursor, scrolling, separators, the title and the shadow.
#pragma once

#include <string>

namespace window {

// Positions (0-based) in a 14-character border string.
inline constexpr int kBorderTopLeft = 0;  // kCloseMark here: a close box
inline constexpr int kBorderTopLine = 1;  // kDragMark here: a drag bar
inline constexpr int kBorderTopRight = 2;
inline constexpr int kBorderLeftSide = 3;
inline constexpr int kBorderFill = 4;
inline constexpr int kBorderRightSide = 5;
inline constexpr int kBorderBottomLeft = 6;
inline constexpr int kBorderBottomLine = 7;
inline constexpr int kBorderBottomRight = 8;  // kResizeMark here: a resize corner
inline constexpr int kBorderSeparatorLeft = 9;
inline constexpr int kBorderSeparatorLine = 10;
inline constexpr int kBorderSeparatorRight = 11;
inline constexpr int kBorderShadow = 12;  // kShadowMark: the window casts a shadow
inline constexpr int kBorderTitle = 13;   // kTitleMark: the title is shown
inline constexpr int kBorderLength = 14;

inline constexpr char kCloseMark = '=';
inline constexpr char kDragMark = '\xB0';
inline constexpr char kResizeMark = '+';
inline constexpr char kShadowMark = 'S';
inline constexpr char kTitleMark = 'T';

// WindowPrint modes; a negative mode keeps the cursor on the row written last.
inline constexpr int kPrintCut = 1;
inline constexpr int kPrintCutStay = -1;
inline constexpr int kPrintWrap = 2;
inline constexpr int kPrintWrapStay = -2;
inline constexpr int kPrintWordWrap = 3;
inline constexpr int kPrintWordWrapStay = -3;
inline constexpr int kPrintCentre = 4;

// Attribute of the shadow cells: dark grey on black.
inline constexpr int kShadowAttr = 8;

// The border string of a style number (its sign, the modal flag, is ignored).
std::string BorderStyleString(int style);
// Whether a style's border string has that mark at that position.
bool BorderHas(int style, int position, char mark);

// Everything below acts on the current window and does nothing without one.
void WindowLocate(int row, int col);
void WindowPrint(int mode, const std::string& text);
void WindowCls();
void WindowScroll(int lines);
void WindowSeparator(int row);
void WindowTitleDraw();
void WindowShadowDraw();
void WindowShadowRemove();

}  // namespace window
