// The mouse driver's operations over terminal mouse reporting. Without a
// mouse every operation is a no-op and MousePoll reports (1, 1), buttons up.
#pragma once

namespace screen {

void MouseCall(int& ax, int& bx, int& cx, int& dx);
void MouseReset();
void MouseShow();
void MouseHide();
void MouseSetLimits(int top, int left, int bottom, int right);
// row, col in cells; leftDown, rightDown kTrue or kFalse.
void MousePoll(int& row, int& col, int& leftDown, int& rightDown);

// For tests: the driver's hide counter and whether a mouse was found.
int MouseHideCounter();
bool MousePresent();

// Pairs MouseHide with MouseShow over a scope.
class MouseHidden {
 public:
  MouseHidden() { MouseHide(); }
  ~MouseHidden() { MouseShow(); }
  MouseHidden(const MouseHidden&) = delete;
  MouseHidden& operator=(const MouseHidden&) = delete;
};

}  // namespace screen
