// The window table: up to ten framed windows over the TextScreen, their
// stack order and the operations that open, close and raise them.
#pragma once

#include <array>
#include <string>

#include "screen/text_screen.h"

namespace window {

inline constexpr int kWindowCount = 10;
inline constexpr int kAllWindows = 0;       // WindowClose(kAllWindows) closes every window
inline constexpr int kFreeSlot = -1;        // Id of a slot that holds no window
inline constexpr int kNotInitialised = -1;  // CurrentWindow right after WindowSystemInit
inline constexpr int kNoWindow = 0;         // CurrentWindow after the last window closed
inline constexpr int kTitleLength = 15;

// Style components; a sum of 0 becomes kStyleNoFrame, a modal window stores it negated.
inline constexpr int kStyleMovable = 1;
inline constexpr int kStyleCloseBox = 2;
inline constexpr int kStyleResizable = 4;
inline constexpr int kStyleSingleFrame = 8;
inline constexpr int kStyleDoubleFrame = 16;
inline constexpr int kStyleNoFrame = 99;

// The border argument of WindowOpen; any other value means no frame.
inline constexpr int kBorderSingle = 1;
inline constexpr int kBorderDouble = 2;

// Bounds of an open window's interior: its frame never covers row 1.
inline constexpr int kMinTop = 3;
inline constexpr int kMinLeft = 2;
inline constexpr int kMaxBottom = 24;
inline constexpr int kMaxRight = 79;

struct WindowEntry {
  int Id = kFreeSlot;
  int Top = 0;  // interior, screen coordinates
  int Left = 0;
  int Bottom = 0;
  int Right = 0;
  int CursorRow = 1;  // text cursor, counted from 1 inside the interior
  int CursorCol = 1;
  int HighlightFg = 0;
  int TextFg = 0;
  int TextBg = 0;
  int FrameFg = 0;
  int FrameBg = 0;
  int Style = 0;
  std::string Title = std::string(kTitleLength, ' ');
};

// The whole state of the window system. Slot n is entries[n - 1]; stack
// position p (1 = bottom) is WindowStack[p - 1].
struct WindowTable {
  std::array<WindowEntry, kWindowCount> Entries{};
  std::array<int, kWindowCount> WindowStack{};
  int StackCount = 0;
  int CurrentWindow = kNotInitialised;
  std::array<screen::SavedRect, kWindowCount> Background{};  // cells under each frame rectangle
  std::array<screen::SavedRect, kWindowCount> Image{};       // a window lifted off the screen
  screen::SavedRect ShadowRight;                             // cells under the current shadow
  screen::SavedRect ShadowBottom;
};

// Read-only view of the table, for the layers above.
const WindowTable& Windows();
// The entry of an open window (1..10), or nullptr; callers above may change
// its geometry and cursor, keeping the bounds of an open window.
WindowEntry* WindowEntryFind(int window);
// The current window's entry, or nullptr when no window is open.
WindowEntry* CurrentWindowEntry();
// Drops a window's lifted image once it has been painted back.
void WindowImageClear(int window);

// The layers above own tables that live and die with the windows: an init
// hook runs in WindowSystemInit, a close hook while a closing window is
// still current (to drop its controls). Registering the same hook twice
// keeps one.
using WindowHook = void (*)();
void WindowInitHookRegister(WindowHook hook);
void WindowCloseHookRegister(WindowHook hook);

void WindowSystemInit();
int WindowFindFree();
// What a window lets the user do, and its frame.
struct WindowStyle {
  bool movable = false;
  bool closeBox = false;
  bool resizable = false;
  bool modal = false;
  int border = kBorderSingle;
};

void WindowOpen(int window, int top, int left, int bottom, int right, int textFg, int textBg, int frameFg, int frameBg,
                int highlightFg, const WindowStyle& style, const std::string& title);
void WindowClose(int window);
void WindowToFront(int window);
int WindowCurrent();
int WindowWidth(int window);
int WindowHeight(int window);

void WindowBackgroundSave(int window);
void WindowBackgroundRestore(int window);
void WindowImageSave(int window);
void WindowImageRestore(int window);

}  // namespace window
