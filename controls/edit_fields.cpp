/*
 * Keeps the table of edit fields and paints a field when it opens or closes. Opening closes a
 * field of the same id in the current window, then appends a row and prints the text. Closing
 * blanks the cells and moves later rows down, so a row number holds only until the next close.
 * Texts are stored in slot form and cut at the NUL when read.
 */
#include "controls/edit_fields.h"

#include <algorithm>

#include "controls/internal/control_table.h"
#include "controls/internal/controls_state.h"
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace controls {
namespace {

using detail::S;

EditFieldEntry& Row(int row) { return S().fields[row - 1]; }

// Without a NUL, find gives npos and substr returns the whole slot, blanks included.
std::string SlotText(const std::string& slot) { return slot.substr(0, slot.find('\0')); }

void RowClose(int row) {
  const EditFieldEntry& f = Row(row);
  const window::WindowEntry& w = *window::WindowEntryFind(f.Window);
  const detail::Place o = detail::ScreenPlace(w, f.Row, f.Col);
  {
    screen::MouseHidden hidden;
    // The cells go back to the window's frame colours, not to the field's own.
    screen::PrintAt(o.row, o.col, std::string(std::max(0, f.Width), ' '), screen::ColorAttr(w.FrameFg, w.FrameBg));
  }
  detail::RowDrop(S().fields, S().fieldCount, row);
}

}  // namespace

void EditFieldOpen(int id, const std::string& text, int row, int col, int fg, int bg, int width, int maxLength) {
  const window::WindowEntry* w = window::CurrentWindowEntry();
  if (w == nullptr) return;
  detail::WindowHooksRegister();
  if (detail::CurrentResizable()) {
    window::WindowPrint(window::kPrintCut, kEditFieldResizableRefusal);
    return;
  }
  // Closing first keeps the id unique and frees its row, so a field can be reopened even when the
  // table is full. Id 0 would close all fields of the window.
  EditFieldClose(id);
  detail::State& s = S();
  if (s.fieldCount == kEditFieldRows) return;  // a full table takes no more
  if (fg == 0 && bg == 0) {
    fg = w->FrameFg;
    bg = w->FrameBg;
  }
  EditFieldEntry& f = s.fields[s.fieldCount++];
  f = EditFieldEntry{id, w->Id, detail::EditFieldSlot(text), fg, bg, row, col, width, maxLength};
  const std::size_t cells = static_cast<std::size_t>(std::max(0, width));
  std::string shown = SlotText(f.Text).substr(0, cells);
  shown.resize(cells, ' ');
  const detail::Place o = detail::ScreenPlace(*w, row, col);
  screen::MouseHidden hidden;
  screen::PrintAt(o.row, o.col, shown, screen::ColorAttr(fg, bg));
}

void EditFieldClose(int id) { detail::RowsOfIdClose(S().fields, S().fieldCount, id, RowClose); }

std::string EditFieldGetText(int id) {
  const int row = EditFieldFind(id);
  return row != 0 ? SlotText(Row(row).Text) : std::string();
}

void EditFieldSetText(int id, const std::string& text) {
  if (const int row = EditFieldFind(id)) Row(row).Text = detail::EditFieldSlot(text);
}

int EditFieldFind(int id) { return detail::RowOfId(S().fields, S().fieldCount, id); }

const EditFieldEntry& EditFieldRow(int row) { return Row(row); }

int EditFieldCount() { return S().fieldCount; }

int InsertMode() { return S().insertMode; }

}  // namespace controls
