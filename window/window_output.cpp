/*
 * Gives every style a blank border string ending in "ST", reports no mark as present, and leaves
 * the drawing and printing calls without effect.
 */
#include "window/window_output.h"

namespace window {

std::string BorderStyleString(int) { return std::string(12, ' ') + "ST"; }
bool BorderHas(int, int, char) { return false; }
void WindowLocate(int, int) {}
void WindowPrint(int, const std::string&) {}
void WindowCls() {}
void WindowScroll(int) {}
void WindowSeparator(int) {}
void WindowTitleDraw() {}
void WindowShadowDraw() {}
void WindowShadowRemove() {}

}  // namespace window
