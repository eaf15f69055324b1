/*
 * Runs the input dialog: builds the window with its fields and buttons, follows the events until
 * OK or Stop, then checks what was entered. A rejected entry shows a message and goes back into
 * the event cycle with the window still open and the focus on the field at fault. The record gets
 * its texts from the fields only after OK.
 */
#include "app/internal/parameters_dialog.h"

#include <string>

#include "app/internal/alert_box.h"
#include "app/internal/help_screen.h"
#include "app/internal/palette.h"
#include "common/vocabulary.h"
#include "controls/buttons.h"
#include "controls/edit_fields.h"
#include "controls/events.h"
#include "engine/files/file_services.h"
#include "screen/text_screen.h"
#include "window/window.h"
#include "window/window_output.h"

namespace app {
namespace {

constexpr int kOk = 1;
constexpr int kStopButton = 2;
constexpr int kSearchField = 1;
constexpr int kReplaceField = 2;
constexpr int kMaskField = 3;
constexpr int kFieldCells = 20;
constexpr int kFieldLength = 79;
const std::string kNoSearch = "You should enter a search-string";

void Build(const RunParameters& p) {
  window::WindowCls();
  int state = controls::kButtonDefault;
  controls::ButtonOpen(kOk, state, "OK", 12, 13, 0, 0, controls::kCommandButton);
  state = controls::kButtonDefault;
  controls::ButtonOpen(kStopButton, state, "Stop", 12, 23, 0, 0, controls::kCommandButton);
  // The texts are held by reference, so the table must not outlive the record passed in.
  const struct {
    int id;
    const std::string& text;
    int row;
    const char* label;
  } fields[] = {{kSearchField, p.SearchText, 2, "Search for   :"},
                {kReplaceField, p.ReplaceText, 4, "Replace in   :"},
                {kMaskField, p.FileMask, 6, "Files        :"}};
  for (const auto& f : fields) {
    // The labels are 14 characters long and start at column 1, so the fields begin right after
    // them at column 15.
    controls::EditFieldOpen(f.id, f.text, f.row, 15, 0, 7, kFieldCells, kFieldLength);
    window::WindowLocate(f.row, 1);
    window::WindowPrint(window::kPrintCut, f.label);
  }
  window::WindowLocate(8, 1);
  window::WindowPrint(window::kPrintWordWrap, "Do not quote strings");
  window::WindowLocate(9, 1);
  window::WindowPrint(window::kPrintCut, "File Wild-cards are allowed");
  window::WindowLocate(10, 1);
  window::WindowPrint(window::kPrintCut, "Search is CASE-insensitive.");
  window::WindowSeparator(11);
}

// Either button or edit is 0, never both: the pair goes to WindowDo as it is, and EventCycle takes
// button 0 to mean that a field has the focus. Change them through the two methods to keep this
// so.
struct Focus {
  int button = 0;
  int edit = kSearchField;
  void ToField(int field) {
    button = 0;
    edit = field;
  }
  void ToButton(int id) {
    button = id;
    edit = 0;
  }
};

// Enter or Down in a field: check it and move on.
void Advance(Focus& focus) {
  switch (focus.edit) {
    case kSearchField:
      if (controls::EditFieldGetText(kSearchField).empty()) {
        ShowMessage(kNoSearch);
      } else {
        focus.ToField(kReplaceField);
      }
      break;
    case kReplaceField:
      // The question comes only when the field is empty. Any answer but "Ok", Esc included, keeps
      // the focus here.
      if (!controls::EditFieldGetText(kReplaceField).empty() || ConfirmDeleteSearchString() == 1) {
        focus.ToField(kMaskField);
      }
      break;
    case kMaskField:
      if (controls::EditFieldGetText(kMaskField).empty()) {
        controls::EditFieldSetText(kMaskField, "*.*");
        // The same spot in screen coordinates: row 6, column 15 of a window whose corner is at 7,
        // 20 is 12, 34. If the dialog or the field moves, these numbers must move too.
        screen::PrintAt(12, 34, "*.*", 0x70);
      }
      focus.ToButton(kOk);
      break;
    default:
      break;
  }
}

// Runs the event cycle until OK or Stop; kDialogRun or kDialogStop.
int EventCycle(Focus& focus, int& cursorOffset) {
  for (;;) {
    controls::WindowDo(focus.button, focus.edit, cursorOffset);
    switch (controls::WindowEventInfo(controls::kInfoEvent)) {
      case controls::kEventButton:
        // The button comes from the event, not from focus, so OK can be chosen before any field
        // has been passed.
        return controls::WindowEventInfo(controls::kInfoButton) == kStopButton ? kDialogStop : kDialogRun;
      case controls::kEventHelp:
        ShowHelp();
        break;
      case controls::kEventEnter:
        if (focus.button == kOk) return kDialogRun;
        if (focus.button == kStopButton) return kDialogStop;
        Advance(focus);
        break;
      case controls::kEventDown:
        // Unlike Enter, Down does nothing on a button.
        if (focus.button == 0) Advance(focus);
        break;
      case controls::kEventTab:
      case controls::kEventLeft:
      case controls::kEventRight:
        // With two buttons, both directions and Tab come down to a swap; in a field these events
        // change nothing here.
        if (focus.button != 0) focus.ToButton(focus.button == kOk ? kStopButton : kOk);
        break;
      case controls::kEventUp:
        // From a button to the mask field, from field 3 to 2 and from 2 to 1; the search field
        // keeps the focus.
        focus.ToField(focus.edit == 0 ? kMaskField : focus.edit == kSearchField ? kSearchField : focus.edit - 1);
        break;
      case controls::kEventHome:
        focus.ToField(kSearchField);
        break;
      case controls::kEventEscape:
        return kDialogStop;
      default:
        break;
    }
  }
}

bool DriveValid(const std::string& mask) {
  // Only a colon in second place marks a drive: "C:\*.TXT" leads to a test of "C:\", while a mask
  // without a colon passes untested.
  if (mask.find(':') != 1) return true;
  return engine::PathExists(mask.substr(0, 2) + "\\") != common::kFalse;
}

}  // namespace

int ConfirmDeleteSearchString() {
  const Palette p = PaletteCyan();
  std::string ok = "Ok", no = "NO!", none;
  // Neither label is CANCEL, so Esc gives 0 and callers need to test for 1.
  return AlertBox(window::kPrintCentre, "You wish to delete search string?", 12, 22, 16, 57, p.textFg, p.textBg,
                  p.frameFg, p.frameBg, ok, no, none);
}

int ParametersDialog(RunParameters& parameters) {
  const Palette p = PaletteGreen();
  const int dialog = window::WindowFindFree();
  window::WindowOpen(dialog, 7, 20, 18, 60, p.textFg, p.textBg, p.frameFg, p.frameBg, 15,
                     window::WindowStyle{.modal = true}, "Parameters");
  Build(parameters);
  Focus focus;
  // Declared outside the loop, so the cursor offset carries over when an entry is rejected.
  int cursorOffset = 0;
  for (;;) {
    if (EventCycle(focus, cursorOffset) == kDialogStop) {
      window::WindowClose(dialog);
      return kDialogStop;
    }
    parameters.SearchText = controls::EditFieldGetText(kSearchField);
    parameters.ReplaceText = controls::EditFieldGetText(kReplaceField);
    parameters.FileMask = controls::EditFieldGetText(kMaskField);
    // Advance makes this check too, but choosing OK directly goes past it.
    if (parameters.SearchText.empty()) {
      ShowMessage(kNoSearch);
      focus.ToField(kSearchField);
      continue;
    }
    if (!DriveValid(parameters.FileMask)) {
      ShowMessage("Invalid Drive specification..");
      focus.ToField(kMaskField);
      continue;
    }
    window::WindowClose(dialog);
    return kDialogRun;
  }
}

}  // namespace app
