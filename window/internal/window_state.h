// The window module's own access to its state and the geometry helpers its
// files share.
#pragma once

#include "window/window.h"

namespace window::detail {

WindowTable& Table();
bool IsSlot(int window);
// Slot n's entry; the caller checks IsSlot first.
WindowEntry& Entry(int window);
bool IsOpen(int window);
inline int InteriorWidth(const WindowEntry& e) { return e.Right - e.Left + 1; }
inline int InteriorHeight(const WindowEntry& e) { return e.Bottom - e.Top + 1; }
// The current window's border string says it casts a shadow.
bool CurrentHasShadow();
// Lets the layers above drop the current window's controls.
void CloseHooksRun();

}  // namespace window::detail
