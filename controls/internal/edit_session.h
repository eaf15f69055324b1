// Editing one field inside WindowDo: the working text, the view (first
// character shown, cursor cell) and the editing keys.
#pragma once

#include <string>

#include "controls/internal/controls_state.h"

namespace controls::detail {

class EditSession {
 public:
  // Takes the field of that table row and shows it with the end of a long
  // text in view.
  explicit EditSession(int fieldRow);
  // The start of a pass: Insert state, cursor shape, a requested cursor
  // cell, and the cursor shown in the field.
  void PassBegin(int& cursorOffset);
  // Acts on one key string ("" is none), then skips a separator under the
  // cursor. Returns the event a key ends editing with, or 0.
  int KeyStep(const std::string& key, int& cursorOffset);
  // Stores the working text back and hides the cursor.
  void Leave();

 private:
  Place Origin() const;  // computed afresh: the window may have moved
  int Length() const { return static_cast<int>(text_.size()); }
  void Draw() const;
  void CharWrite(char ch) const;
  void CursorRight();
  void CursorLeft();
  void Backspace();
  void Type(char ch);
  // The keys that edit; Ins gives kEventInsert, the others 0.
  int KeyEdit(const std::string& key, int& cursorOffset);

  int row_;
  std::string text_;
  int first_ = 1;  // text character (1-based) in the field's first cell
  int pos_ = 0;    // cursor cell, 0 .. width - 1
  int width_;
  int maxLength_;
};

}  // namespace controls::detail
