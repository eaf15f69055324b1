/*
 * Runs the wait for an event on the current window. WindowDo makes one Loop per call, which lists
 * the window's press and release spots up front, then repeats passes that place the edit cursor,
 * follow the mouse and read one key. Set stores the event code in the loop, which ends it, and in
 * the shared event record, where WindowEventInfo finds it with the pending details. A command
 * button shown as pressed is remembered with its earlier state and restored before WindowDo
 * returns.
 */
#include <optional>
#include <string>
#include <utility>

#include "common/vocabulary.h"
#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "controls/events.h"
#include "controls/internal/controls_state.h"
#include "controls/internal/edit_session.h"
#include "controls/internal/hot_spots.h"
#include "controls/internal/pointer.h"
#include "controls/internal/window_drag.h"
#include "screen/keyboard.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"

namespace controls {
namespace {

using detail::HotSpot;
using detail::Place;
using detail::Pointer;
using detail::SpotKind;

// Left, Right, Space, Home and End are events only without an edit field; during editing they act
// on the text. An unlisted key gives 0 and the wait goes on.
int ButtonModeEvent(const std::string& key) {
  namespace k = screen::key;
  static const std::pair<std::string, int> kTable[] = {
      {k::kF1, kEventHelp},     {k::kEnter, kEventEnter}, {k::kTab, kEventTab},   {k::kShiftTab, kEventBackTab},
      {k::kEsc, kEventEscape},  {k::kUp, kEventUp},       {k::kDown, kEventDown}, {k::kLeft, kEventLeft},
      {k::kRight, kEventRight}, {" ", kEventSpace},       {k::kHome, kEventHome}, {k::kEnd, kEventEnd},
      {k::kPgUp, kEventPageUp}, {k::kPgDn, kEventPageDown}};
  for (const auto& [name, event] : kTable) {
    if (key == name) return event;
  }
  return 0;
}

// Passes the console's own position back, so only the visibility changes.
void CursorHide() {
  const screen::ConsoleState& c = screen::Console();
  screen::ScreenLocate(c.row, c.col, common::kFalse);
}

// One call of WindowDo: its spot lists, focus place, pressed command
// button and the event it has set.
class Loop {
 public:
  Loop(int focusButtonId, bool editMode) : focusButtonId_(focusButtonId), editMode_(editMode) { LayoutBuild(); }

  bool EventSet() const { return event_ != 0; }
  void Set(int code) {
    event_ = code;
    detail::S().events.Code = code;
  }
  void MousePass();
  void PressedRelease();
  void FocusCursorShow() const;

 private:
  detail::EventValues& Pending() { return detail::S().events.Pending; }
  void LayoutBuild();
  void PressAction(const HotSpot& spot, const Pointer& m);
  void MarkPress(const HotSpot& spot, const Pointer& m);
  void ControlPress(const HotSpot& spot, const Pointer& m);
  void ScrollBarPress(const HotSpot& spot, const Pointer& m);
  void CommandButtonPress(const HotSpot& spot);
  void ReleaseAction(const HotSpot& spot);
  void ClickElsewhere(const Pointer& m);

  int focusButtonId_;
  bool editMode_;
  detail::SpotLists lists_;
  std::optional<Place> focus_;
  bool pressed_ = false;
  int pressedId_ = 0;
  int pressedState_ = 0;
  int event_ = 0;
};

void Loop::LayoutBuild() {
  lists_ = detail::SpotListsBuild();
  focus_.reset();
  const int row = focusButtonId_ > 0 ? ButtonFind(focusButtonId_) : 0;
  if (row == 0) return;
  const ButtonEntry& b = ButtonRow(row);
  const Place o = detail::ScreenPlace(*window::CurrentWindowEntry(), b.Row, b.Col);
  // A press area takes its first cell; other kinds take the second, where ControlPress also puts
  // the cursor of buttons and boxes.
  focus_ = Place{o.row, b.Kind == kPressArea ? o.col : o.col + 1};
}

void Loop::FocusCursorShow() const {
  if (focus_) {
    screen::ScreenLocate(focus_->row, focus_->col, common::kTrue);
  } else {
    CursorHide();
  }
}

// Does nothing when no button is held, so any path may call it. It must run before another
// button's state is saved.
void Loop::PressedRelease() {
  if (!pressed_) return;
  pressed_ = false;
  ButtonSetState(pressedId_, pressedState_);
}

// Follows the pointer while the left button is down. Leaving all press spots restores a pressed
// command button, and the release acts on the spot then under the pointer, not on the one first
// pressed. Row 1 is left out: a press that moves there ends the loop without an event, and the
// pressed button is restored on a later pass.
void Loop::MousePass() {
  Pointer m = detail::PointerPoll();
  if (m.left) {
    while (m.left && m.row != 1 && !EventSet()) {
      if (const HotSpot* spot = lists_.PressList.Hit(m.row, m.col)) {
        PressAction(*spot, m);
      } else {
        PressedRelease();
      }
      // Polling on after an event would swallow the next queued change.
      if (EventSet()) break;
      m = detail::PointerNext(m);
    }
    if (!m.left) {
      if (m.row != 1 && !EventSet()) {
        if (const HotSpot* spot = lists_.ReleaseList.Hit(m.row, m.col)) {
          ReleaseAction(*spot);
        } else {
          ClickElsewhere(m);
        }
      }
      PressedRelease();
    }
  } else {
    PressedRelease();  // after a press that ended on the top line
  }
  // A press may have moved the text cursor. In edit mode PassBegin places it instead.
  if (!editMode_) FocusCursorShow();
}

void Loop::CommandButtonPress(const HotSpot& spot) {
  // Runs again for each poll while the pointer stays on the button. Without this test the second
  // run would save kButtonPressed as the state to restore.
  if (!pressed_ || pressedId_ != spot.Id) {
    PressedRelease();
    pressed_ = true;
    pressedId_ = spot.Id;
    pressedState_ = ButtonGetState(spot.Id);
    ButtonSetState(spot.Id, kButtonPressed);
  }
}

void Loop::PressAction(const HotSpot& spot, const Pointer& m) {
  if (spot.Spot == SpotKind::kControl) {
    ControlPress(spot, m);
  } else {
    MarkPress(spot, m);
  }
}

void Loop::MarkPress(const HotSpot& spot, const Pointer& m) {
  switch (spot.Spot) {
    case SpotKind::kEditField:
      Pending().EditFieldId = spot.Id;
      Set(kEventEditField);
      PressedRelease();
      break;
    case SpotKind::kResizeMark:
      PressedRelease();
      detail::WindowResizeByMouse(m);
      Set(kEventHelp);
      break;
    case SpotKind::kDragBar:
      PressedRelease();
      CursorHide();
      detail::WindowMoveByMouse(m);
      Set(kEventWindowMoved);
      // Spots and focus place are screen coordinates, so the move made them stale, and MousePass
      // still shows the focus cursor before the loop ends.
      LayoutBuild();
      break;
    default:
      break;  // the close mark acts on release
  }
}

// Command buttons, check boxes and option buttons only react here and report their event on
// release; press areas and scroll bars report at once.
void Loop::ControlPress(const HotSpot& spot, const Pointer& m) {
  switch (spot.Kind) {
    case kCommandButton:
      CommandButtonPress(spot);
      screen::ScreenLocate(spot.RowFrom, spot.ColFrom + 1);
      break;
    case kCheckBox:
    case kOptionButton:
      screen::ScreenLocate(spot.RowFrom, spot.ColFrom + 1);
      break;
    case kPressArea:
      PressedRelease();
      Pending().ButtonId = spot.Id;
      // Counted from 1 within the area: a press on row 7 of an area starting at row 5 gives 3.
      Pending().AreaRow = m.row - spot.RowFrom + 1;
      Pending().AreaCol = m.col - spot.ColFrom + 1;
      Set(kEventButton);
      break;
    case kVerticalScrollBar:
    case kHorizontalScrollBar:
      ScrollBarPress(spot, m);
      break;
    default:
      break;
  }
}

void Loop::ScrollBarPress(const HotSpot& spot, const Pointer& m) {
  PressedRelease();
  const bool vertical = spot.Kind == kVerticalScrollBar;
  const int at = vertical ? m.row : m.col;
  const int from = vertical ? spot.RowFrom : spot.ColFrom;
  const int to = vertical ? spot.RowTo : spot.ColTo;
  Pending().ButtonId = spot.Id;
  // On a bar from 5 to 15, cell 5 gives -1, cell 15 gives -2 and cells 6 to 14 give 1 to 9.
  Pending().ScrollValue = at == from ? kScrollFirstArrow : at == to ? kScrollLastArrow : at - from;
  Set(kEventButton);
}

void Loop::ReleaseAction(const HotSpot& spot) {
  if (spot.Spot == SpotKind::kCloseMark) {
    Pending().CloseBox = spot.Id;
    Set(kEventCloseBox);
    return;
  }
  Pending().ButtonId = spot.Id;
  Set(kEventButton);
}

void Loop::ClickElsewhere(const Pointer& m) {
  const window::WindowEntry* w = window::CurrentWindowEntry();
  if (w == nullptr || w->Style <= 0) return;  // a modal window takes no clicks elsewhere
  // The handle may be the current window's own, when the release hits none of its release spots.
  if (const int handle = WindowAt(m.row, m.col)) {
    Pending().WindowClick = handle;
    Set(kEventWindowClick);
  }
}

}  // namespace

void WindowDo(int focusButtonId, int editFieldId, int& cursorOffset) {
  if (window::CurrentWindowEntry() == nullptr) return;
  // An id that names no field of this window gives 0, and the call runs in button mode.
  const int fieldRow = editFieldId > 0 ? EditFieldFind(editFieldId) : 0;
  Loop loop(focusButtonId, fieldRow != 0);
  std::optional<detail::EditSession> edit;
  if (fieldRow != 0) {
    edit.emplace(fieldRow);
  } else {
    loop.FocusCursorShow();
  }
  for (bool firstPass = true; !loop.EventSet(); firstPass = false) {
    if (edit) edit->PassBegin(cursorOffset);
    // Between passes: flush, then sleep until input waits, so an idle
    // dialog uses no CPU. The first pass looks at once, so a held mouse
    // repeats at the caller's pace.
    if (!firstPass) screen::WaitForInput(detail::kInputWaitMs);
    loop.MousePass();
    const std::string key = screen::KeyRead();
    const int keyEvent = edit ? edit->KeyStep(key, cursorOffset) : ButtonModeEvent(key);
    if (keyEvent != 0) loop.Set(keyEvent);  // a key's event replaces the mouse's
  }
  // A key can end the loop while the mouse still holds a button, which would otherwise stay in its
  // pressed state.
  loop.PressedRelease();
  if (edit) {
    edit->Leave();
  } else {
    CursorHide();
  }
}

}  // namespace controls
