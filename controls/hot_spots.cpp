/*
 * Turns the current window's frame marks, controls and edit fields into screen rectangles for
 * testing pointer cells. SpotListsBuild fills one list for presses and one for releases. Hit
 * returns the first match, so where rectangles overlap, frame marks win over controls, and
 * controls over edit fields. The lists are a snapshot and must be rebuilt once the window moves or
 * its controls change.
 */
#include "controls/internal/hot_spots.h"

#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "controls/internal/controls_state.h"
#include "window/window.h"
#include "window/window_output.h"

namespace controls::detail {
namespace {

// The control's rectangle, in screen coordinates.
HotSpot ControlSpot(const ButtonEntry& b, const window::WindowEntry& w) {
  const Place from = ScreenPlace(w, b.Row, b.Col);
  HotSpot spot{from.row, from.row, from.col, from.col, SpotKind::kControl, b.Id, b.Kind};
  switch (b.Kind) {
    case kPressArea:
    case kReleaseArea:
      spot.RowTo = ScreenPlace(w, b.LastRow, b.LastCol).row;
      spot.ColTo = ScreenPlace(w, b.LastRow, b.LastCol).col;
      break;
    case kVerticalScrollBar:
      spot.RowTo = ScreenPlace(w, b.LastRow, b.Col).row;
      break;
    case kHorizontalScrollBar:
      spot.ColTo = ScreenPlace(w, b.Row, b.LastCol).col;
      break;
    default: {
      // For an all-blank text the search gives npos, and adding 1 wraps to 0. "OK" at column 10
      // has label 2 and reaches column 15.
      const int label = static_cast<int>(b.Text.find_last_not_of(' ') + 1);
      spot.ColTo = from.col + label + 3;
      break;
    }
  }
  return spot;
}

}  // namespace

void SpotList::Add(const HotSpot& spot) {
  // A full list drops the spot silently, and the mouse then passes over it.
  if (count_ < kSpotListRoom) spots_[count_++] = spot;
}

// The result points into this list, so it must not be used after a rebuild.
const HotSpot* SpotList::Hit(int row, int col) const {
  for (int i = 0; i < count_; ++i) {
    const HotSpot& s = spots_[i];
    if (row >= s.RowFrom && row <= s.RowTo && col >= s.ColFrom && col <= s.ColTo) return &s;
  }
  return nullptr;
}

SpotLists SpotListsBuild() {
  SpotLists lists;
  const window::WindowEntry* w = window::CurrentWindowEntry();
  if (w == nullptr) return lists;
  const int t = w->Top, l = w->Left, b = w->Bottom, r = w->Right;
  using window::BorderHas;
  if (BorderHas(w->Style, window::kBorderTopLeft, window::kCloseMark)) {
    lists.ReleaseList.Add({t - 1, t - 1, l - 1, l - 1, SpotKind::kCloseMark, w->Id, 0});
  }
  if (BorderHas(w->Style, window::kBorderBottomRight, window::kResizeMark)) {
    lists.PressList.Add({b + 1, b + 1, r + 1, r + 1, SpotKind::kResizeMark, w->Id, 0});
  }
  if (BorderHas(w->Style, window::kBorderTopLine, window::kDragMark)) {
    lists.PressList.Add({t - 1, t - 1, l, r, SpotKind::kDragBar, w->Id, 0});
  }
  for (int row = 1; row <= ButtonCount(); ++row) {
    const ButtonEntry& button = ButtonRow(row);
    if (button.Window != w->Id) continue;
    const HotSpot spot = ControlSpot(button, *w);
    if (button.Kind != kReleaseArea) lists.PressList.Add(spot);
    // Kinds 1 to 3 go into both lists, since they react to the press and report on release. The
    // comparison relies on their numbers being the lowest.
    if (button.Kind <= kOptionButton || button.Kind == kReleaseArea) lists.ReleaseList.Add(spot);
  }
  for (int row = 1; row <= EditFieldCount(); ++row) {
    const EditFieldEntry& f = EditFieldRow(row);
    if (f.Window != w->Id) continue;
    const Place from = ScreenPlace(*w, f.Row, f.Col);
    lists.PressList.Add({from.row, from.row, from.col, from.col + f.Width, SpotKind::kEditField, f.Id, 0});
  }
  return lists;
}

}  // namespace controls::detail
