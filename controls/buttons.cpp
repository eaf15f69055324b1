/*
 * Keeps the buttons, check boxes, option buttons, press and release areas and scroll bars of the
 * windows in one shared table and paints them. ButtonOpen checks the request, closes what already
 * has the id, appends a row and draws it; later calls by id look the row up first and change
 * nothing when there is none. Rows hold positions within their window, which are turned into
 * screen cells at each draw or erase, so the window must still be open then.
 */
#include "controls/buttons.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "controls/internal/control_table.h"
#include "controls/internal/controls_state.h"
#include "screen/mouse.h"
#include "screen/terminal.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace controls {
namespace {

using detail::S;

constexpr int kScrollBarAttr = 0x70;  // black on light grey, whatever the window
constexpr char kUpArrow = '\x18';
constexpr char kDownArrow = '\x19';
constexpr char kRightArrow = '\x1A';
constexpr char kLeftArrow = '\x1B';
constexpr char kTrackCell = '\xB0';
constexpr char kThumbCell = '\xDB';
constexpr char kDiamond = '\x04';

bool IsScrollBar(int kind) { return kind == kVerticalScrollBar || kind == kHorizontalScrollBar; }

// Areas and scroll bars take any state here; ButtonOpen has already clamped a scroll bar's. An
// unknown kind is never valid, whatever its state.
bool KindStateValid(int kind, int state) {
  switch (kind) {
    case kCommandButton:
      return state >= kButtonNormal && state <= kButtonPressed;
    case kCheckBox:
    case kOptionButton:
      return state == kChoiceOff || state == kChoiceOn;
    case kPressArea:
    case kReleaseArea:
    case kVerticalScrollBar:
    case kHorizontalScrollBar:
      return true;
    default:
      return false;
  }
}

// The terminal is restored before the message is written, so that the text lands on the normal
// screen. Does not return.
[[noreturn]] void ButtonParameterFail() {
  screen::RestoreTerminal();
  std::fprintf(stderr, "%s\n", kButtonParameterError);
  std::exit(EXIT_FAILURE);
}

// The text without the blanks that ButtonOpen padded it with. For an all-blank text the search
// gives npos, and npos + 1 wraps to 0, which yields an empty label.
std::string Label(const ButtonEntry& b) { return b.Text.substr(0, b.Text.find_last_not_of(' ') + 1); }

// Cells of a scroll bar's track.
int TrackLength(const ButtonEntry& b) {
  // Both ends are arrows and don't count: a vertical bar from row 3 to row 10 has 10 - 3 - 1 = 6
  // track cells. A bar too short for a track gives 0.
  return std::max(0, b.Kind == kVerticalScrollBar ? b.LastRow - b.Row - 1 : b.LastCol - b.Col - 1);
}

// Row numbers start at 1, since 0 is what ButtonFind returns for no match; callers must rule out 0
// first.
ButtonEntry& Row(int row) { return S().buttons[row - 1]; }

detail::Place Origin(const ButtonEntry& b) {
  return detail::ScreenPlace(*window::WindowEntryFind(b.Window), b.Row, b.Col);
}

// The screen cell of track cell number cell (the arrows are cells 0 and n + 1).
detail::Place TrackPlace(const ButtonEntry& b, int cell) {
  const detail::Place o = Origin(b);
  return b.Kind == kVerticalScrollBar ? detail::Place{o.row + cell, o.col} : detail::Place{o.row, o.col + cell};
}

void TrackCellDraw(const ButtonEntry& b, int cell, char ch) {
  const detail::Place p = TrackPlace(b, cell);
  screen::PrintAt(p.row, p.col, std::string(1, ch), kScrollBarAttr);
}

void CommandButtonDraw(const ButtonEntry& b, const window::WindowEntry& w, detail::Place o) {
  const std::string label = Label(b);
  const int text = screen::ColorAttr(w.TextFg, w.TextBg);
  switch (b.State) {
    case kButtonNormal:
      screen::PrintAt(o.row, o.col, "< " + label + " >", text);
      break;
    case kButtonDefault: {
      const int highlight = screen::ColorAttr(w.HighlightFg, w.TextBg);
      screen::PrintAt(o.row, o.col, "<", highlight);
      screen::PrintAt(o.row, o.col + 1, " " + label + " ", text);
      // The closing bracket follows "<", a blank, the label and a blank: for "OK" that is column 2
      // + 3 = 5 from the start.
      screen::PrintAt(o.row, o.col + static_cast<int>(label.size()) + 3, ">", highlight);
      break;
    }
    case kButtonPressed:
      // Pressed shows as the window's text colours swapped.
      screen::PrintAt(o.row, o.col, "< " + label + " >", screen::ColorAttr(w.TextBg, w.TextFg));
      break;
    default:
      break;
  }
}

void ChoiceDraw(const ButtonEntry& b, const window::WindowEntry& w, detail::Place o) {
  const bool box = b.Kind == kCheckBox;
  std::string look;
  if (b.State == kChoiceOff) look = box ? "[ ] " : "( ) ";
  // The std::string is needed: adding a char to a plain literal would move the pointer instead of
  // joining text.
  if (b.State == kChoiceOn) look = box ? "[X] " : std::string("(") + kDiamond + ") ";
  if (!look.empty()) screen::PrintAt(o.row, o.col, look + Label(b), screen::ColorAttr(w.TextFg, w.TextBg));
}

void ScrollBarDraw(const ButtonEntry& b, detail::Place o) {
  const int n = TrackLength(b);
  if (b.Kind == kVerticalScrollBar) {
    TrackCellDraw(b, 0, kUpArrow);
    for (int cell = 1; cell <= n; ++cell) TrackCellDraw(b, cell, cell == b.State ? kThumbCell : kTrackCell);
    TrackCellDraw(b, n + 1, kDownArrow);
  } else {
    screen::PrintAt(o.row, o.col, kLeftArrow + std::string(n, kTrackCell) + kRightArrow, kScrollBarAttr);
    // The thumb goes over the finished track, so it must be drawn last.
    TrackCellDraw(b, b.State, kThumbCell);
  }
}

// Blanks what the control covers in the window's frame colours.
void RowErase(const ButtonEntry& b) {
  const window::WindowEntry& w = *window::WindowEntryFind(b.Window);
  const detail::Place o = Origin(b);
  const int attr = screen::ColorAttr(w.FrameFg, w.FrameBg);
  screen::MouseHidden hidden;
  switch (b.Kind) {
    case kCommandButton:
    case kCheckBox:
    case kOptionButton:
      // The 4 covers the decoration around the label, "< " and " >" or "[ ] ", so this width must
      // follow any change in the drawing functions.
      screen::PrintAt(o.row, o.col, std::string(Label(b).size() + 4, ' '), attr);
      break;
    case kVerticalScrollBar:
      for (int r = 0; r <= b.LastRow - b.Row; ++r) screen::PrintAt(o.row + r, o.col, " ", attr);
      break;
    case kHorizontalScrollBar:
      screen::PrintAt(o.row, o.col, std::string(std::max(0, b.LastCol - b.Col + 1), ' '), attr);
      break;
    // Press and release areas draw nothing, so there is nothing to blank.
    default:
      break;
  }
}

void RowClose(int row) {
  // Erasing needs the row's position and label, so it comes before the drop.
  RowErase(Row(row));
  detail::RowDrop(S().buttons, S().buttonCount, row);
}

}  // namespace

void ButtonOpen(int id, int& state, const std::string& text, int row, int col, int lastRow, int lastCol, int kind) {
  if (window::CurrentWindowEntry() == nullptr) return;
  detail::WindowHooksRegister();
  // The range test relies on the kinds being numbered in order; scroll bars lie outside it and are
  // allowed in a resizable window.
  if (detail::CurrentResizable() && kind >= kCommandButton && kind <= kReleaseArea) {
    window::WindowPrint(window::kPrintCut, kResizableRefusal);
    return;
  }
  if (IsScrollBar(kind)) {
    const int n = kind == kVerticalScrollBar ? lastRow - row - 1 : lastCol - col - 1;
    // The clamp writes through the reference, so the caller sees the state in use: with 6 track
    // cells, 0 becomes 1 and 9 becomes 6.
    if (state < 1) state = 1;
    if (state > n) state = n;
  }
  if (!KindStateValid(kind, state)) ButtonParameterFail();
  // Closing first frees the row of a control with this id, so it can be replaced even when the
  // table is full.
  ButtonClose(id);
  detail::State& s = S();
  if (s.buttonCount == kButtonRows) return;  // a full table takes no more
  std::string label = text.substr(0, kButtonTextLength);
  label.resize(kButtonTextLength, ' ');
  // Also relies on the order of the kinds: from kPressArea on they have an extent. A vertical bar
  // keeps just its last row, a horizontal one just its last column, and the unused ends are stored
  // as 0.
  const bool area = kind >= kPressArea;
  s.buttons[s.buttonCount++] = ButtonEntry{id,
                                           window::WindowCurrent(),
                                           std::move(label),
                                           state,
                                           row,
                                           col,
                                           area && kind != kHorizontalScrollBar ? lastRow : 0,
                                           area && kind != kVerticalScrollBar ? lastCol : 0,
                                           kind};
  ButtonDraw(id);
}

void ButtonClose(int id) { detail::RowsOfIdClose(S().buttons, S().buttonCount, id, RowClose); }

// An unknown id gives 0, which can't be told from a stored state of 0.
int ButtonGetState(int id) {
  const int row = ButtonFind(id);
  return row != 0 ? Row(row).State : 0;
}

// A state that doesn't suit a button or choice is ignored and the old one stays. Areas keep the
// state they were opened with.
void ButtonSetState(int id, int state) {
  const int row = ButtonFind(id);
  if (row == 0) return;
  ButtonEntry& b = Row(row);
  switch (b.Kind) {
    case kCommandButton:
      if (state >= kButtonNormal && state <= kButtonPressed) b.State = state;
      break;
    case kCheckBox:
    case kOptionButton:
      if (state == kChoiceOff || state == kChoiceOn) b.State = state;
      break;
    case kVerticalScrollBar:
    case kHorizontalScrollBar:
      if (state != b.State) {
        screen::MouseHidden hidden;
        // b.State still holds the old thumb cell here, so the track is put back before the new
        // state is stored.
        TrackCellDraw(b, b.State, kTrackCell);
        TrackCellDraw(b, state, kThumbCell);
        b.State = state;
      }
      break;
    default:
      break;
  }
  ButtonDraw(id);
}

void ButtonDraw(int id) {
  const int row = ButtonFind(id);
  if (row == 0) return;
  const ButtonEntry& b = Row(row);
  const window::WindowEntry& w = *window::WindowEntryFind(b.Window);
  const detail::Place o = Origin(b);
  screen::MouseHidden hidden;
  switch (b.Kind) {
    case kCommandButton:
      CommandButtonDraw(b, w, o);
      break;
    case kCheckBox:
    case kOptionButton:
      ChoiceDraw(b, w, o);
      break;
    case kVerticalScrollBar:
    case kHorizontalScrollBar:
      ScrollBarDraw(b, o);
      break;
    default:
      break;
  }
}

int ButtonFind(int id) { return detail::RowOfId(S().buttons, S().buttonCount, id); }

// Takes a row number from 1 to ButtonCount(), not an id. The reference points into the shared
// table, so don't hold it across an open or a close.
const ButtonEntry& ButtonRow(int row) { return Row(row); }

int ButtonCount() { return S().buttonCount; }

}  // namespace controls
