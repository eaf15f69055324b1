// The screen rectangles that react to the mouse in the current window: one
// list acts while the left button is held, the other when it is let go.
#pragma once

#include <array>

namespace controls::detail {

enum class SpotKind { kControl, kEditField, kCloseMark, kResizeMark, kDragBar };

struct HotSpot {
  int RowFrom = 0;  // screen coordinates, inclusive
  int RowTo = 0;
  int ColFrom = 0;
  int ColTo = 0;
  SpotKind Spot = SpotKind::kControl;
  int Id = 0;    // control id, field id or window handle
  int Kind = 0;  // the control's kind
};

inline constexpr int kSpotListRoom = 20;

class SpotList {
 public:
  // A spot beyond the list's room is left out.
  void Add(const HotSpot& spot);
  // The first spot, in list order, that holds the cell.
  const HotSpot* Hit(int row, int col) const;

 private:
  std::array<HotSpot, kSpotListRoom> spots_{};
  int count_ = 0;
};

struct SpotLists {
  SpotList PressList;
  SpotList ReleaseList;
};

// The marks, controls and fields of the current window.
SpotLists SpotListsBuild();

}  // namespace controls::detail
