// Moving the current window by its drag bar and resizing it by its corner
// mark: an outline follows the mouse while the left button is held, and
// the change is made when it is let go.
#pragma once

#include "controls/internal/pointer.h"

namespace controls::detail {

// press is the cell on the drag bar where the button went down.
void WindowMoveByMouse(const Pointer& press);
// press is the resize mark. The window's controls are dropped first; the
// interior is left for the caller to paint again.
void WindowResizeByMouse(const Pointer& press);

}  // namespace controls::detail
