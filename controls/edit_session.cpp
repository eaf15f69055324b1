/*
 * Edits the text of one field while WindowDo runs. The constructor copies the text from the table,
 * PassBegin places the cursor before each pass, KeyStep applies one key and returns an event code
 * or 0, and Leave writes the text back; until then the table keeps the old text. first_ is the
 * 1-based text position in the leftmost cell and pos_ the cursor's 0-based cell, so the cursor
 * stands on index first_ + pos_ - 1 of text_.
 */
#include "controls/internal/edit_session.h"

#include <algorithm>

#include "common/vocabulary.h"
#include "controls/events.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/text_screen.h"
#include "window/window.h"

namespace controls::detail {
namespace {

constexpr int kBlockFirstScan = 0;
constexpr int kUnderlineFirstScan = 6;
constexpr int kLastScan = 7;

bool IsSeparator(int ch) { return ch == '/' || ch == ':'; }

// The keys that end editing, with their events.
int EndingEvent(const std::string& key) {
  namespace k = screen::key;
  if (key == k::kF1) return kEventHelp;
  if (key == k::kEnter) return kEventEnter;
  if (key == k::kTab) return kEventTab;
  if (key == k::kShiftTab) return kEventBackTab;
  if (key == k::kEsc) return kEventEscape;
  if (key == k::kUp) return kEventUp;
  if (key == k::kDown) return kEventDown;
  return 0;
}

}  // namespace

EditSession::EditSession(int fieldRow) : row_(fieldRow) {
  const EditFieldEntry& f = EditFieldRow(row_);
  width_ = f.Width;
  maxLength_ = f.MaxLength;
  // The cut to maxLength comes first, so a longer stored text is shortened here and Leave stores
  // the short form.
  text_ = f.Text.substr(0, static_cast<std::size_t>(std::max(0, maxLength_)));
  text_ = text_.substr(0, text_.find('\0'));
  S().insertMode = screen::ShiftFlag(screen::kInsertBit);
  // A long text shows its end, with one free cell after it.
  first_ = Length() >= width_ ? Length() - width_ + 2 : 1;
  pos_ = 0;
  Draw();
}

Place EditSession::Origin() const {
  const EditFieldEntry& f = EditFieldRow(row_);
  return ScreenPlace(*window::WindowEntryFind(f.Window), f.Row, f.Col);
}

void EditSession::Draw() const {
  const EditFieldEntry& f = EditFieldRow(row_);
  const std::size_t cells = static_cast<std::size_t>(std::max(0, width_));
  // A full width of blanks behind the text lets the view start as far as one past its end and
  // still overwrite every cell of the field.
  const std::string padded = text_ + std::string(cells, ' ');
  const std::size_t from = std::min(static_cast<std::size_t>(std::max(0, first_ - 1)), padded.size());
  const Place o = Origin();
  screen::MouseHidden hidden;
  screen::PrintAt(o.row, o.col, padded.substr(from, cells), screen::ColorAttr(f.Fg, f.Bg));
}

void EditSession::CharWrite(char ch) const {
  const EditFieldEntry& f = EditFieldRow(row_);
  const Place o = Origin();
  screen::MouseHidden hidden;
  screen::PrintAt(o.row, o.col + pos_, std::string(1, ch), screen::ColorAttr(f.Fg, f.Bg));
}

void EditSession::PassBegin(int& cursorOffset) {
  S().insertMode = screen::ShiftFlag(screen::kInsertBit);
  if (cursorOffset > 0) {
    // Kept on the text, at most one past its end, and inside the field.
    pos_ = std::min(cursorOffset, std::max(0, std::min(width_ - 1, Length() - first_ + 1)));
    // Cleared so that later passes leave the cursor where the keys have moved it.
    cursorOffset = 0;
  }
  const Place o = Origin();
  const int firstScan = S().insertMode != 0 ? kBlockFirstScan : kUnderlineFirstScan;
  screen::ScreenLocate(o.row, o.col + pos_, common::kTrue, firstScan, kLastScan);
}

// Takes the step, then undoes it if the cursor would pass the cell after the text or exceed
// maxLength. At the right edge the text scrolls instead: with width 5, length 8, first_ 1 and pos_
// 4, the result is first_ 2 and pos_ 4.
void EditSession::CursorRight() {
  ++pos_;
  if (first_ + pos_ - 1 > Length()) {
    --pos_;
  } else if (first_ + pos_ - 1 > maxLength_) {
    --pos_;
  } else if (pos_ == width_) {
    ++first_;
    --pos_;
    Draw();
  }
}

void EditSession::CursorLeft() {
  --pos_;
  const Place o = Origin();
  // A separator is stepped over here; otherwise KeyStep would push the cursor right again and Left
  // could not get past it.
  if (pos_ >= 0 && IsSeparator(ScreenCharAt(o.row, o.col + pos_))) --pos_;
  if (pos_ < 0) {
    pos_ = 0;
    if (first_ > 1) {
      --first_;
      Draw();
    }
  }
}

void EditSession::Backspace() {
  if (first_ + pos_ <= 1) return;
  text_.erase(static_cast<std::size_t>(std::min(first_ + pos_ - 2, Length())), 1);
  Draw();
  // At cell 0 or 1 the text scrolls instead of the cursor, which keeps the character before it in
  // view: first_ 4 and pos_ 1 become first_ 3 and pos_ 1.
  if (pos_ == 0) {
    --first_;
    Draw();
  } else if (pos_ == 1) {
    if (first_ > 1) {
      --first_;
      Draw();
    } else {
      pos_ = 0;
    }
  } else {
    --pos_;
  }
}

void EditSession::Type(char ch) {
  const int at = first_ + pos_;  // the cursor's text position, 1-based
  if (S().insertMode != 0) {
    // Room while position maxLength is empty or holds a blank or control character.
    const bool room =
        maxLength_ < 1 || Length() < maxLength_ || static_cast<unsigned char>(text_[maxLength_ - 1]) < '!';
    if (!room) {
      screen::Beep();
      return;
    }
    text_.insert(static_cast<std::size_t>(std::min(at - 1, Length())), 1, ch);
    Draw();
    CursorRight();
    return;
  }
  if (Length() < at) {
    // Overwriting at the end appends until maxLength is reached; then the key is dropped without a
    // beep.
    if (Length() >= maxLength_) return;
    text_.push_back(ch);
  } else {
    text_[at - 1] = ch;
  }
  CharWrite(ch);
  CursorRight();
}

int EditSession::KeyStep(const std::string& key, int& cursorOffset) {
  int event = EndingEvent(key);
  if (event == 0) event = KeyEdit(key, cursorOffset);
  const Place o = Origin();
  // Reads the screen, so the key's drawing must be done first. Typing 2 in 12/34 moves the cursor
  // onto the slash and from there to the 3.
  if (IsSeparator(ScreenCharAt(o.row, o.col + pos_))) CursorRight();
  return event;
}

int EditSession::KeyEdit(const std::string& key, int& cursorOffset) {
  namespace k = screen::key;
  if (key == k::kRight) {
    CursorRight();
  } else if (key == k::kLeft) {
    CursorLeft();
  } else if (key == k::kIns) {
    S().insertMode = screen::ShiftFlag(screen::kInsertBit);
    // Hands the cell back so that the caller's next WindowDo can start the cursor there.
    cursorOffset = pos_;
    return kEventInsert;
  } else if (key == k::kDel) {
    if (Length() >= first_ + pos_) {
      text_.erase(static_cast<std::size_t>(first_ + pos_ - 1), 1);
      Draw();
    }
  } else if (key == k::kBackspace) {
    Backspace();
  } else if (key == k::kHome) {
    first_ = 1;
    pos_ = 0;
    Draw();
  } else if (key == k::kEnd) {
    // Like the constructor, leaves one free cell after a long text: width 10 and length 12 give
    // first_ 4 and pos_ 9, just past the last character.
    if (Length() >= width_) {
      pos_ = width_ - 1;
      first_ = Length() - width_ + 2;
    } else {
      first_ = 1;
      pos_ = Length();
    }
    Draw();
  } else if (key == k::kCtrlEnd) {
    text_.resize(static_cast<std::size_t>(std::clamp(first_ + pos_ - 1, 0, Length())));
    Draw();
  } else if (key.size() == 1 && static_cast<unsigned char>(key[0]) >= ' ') {
    Type(key[0]);
  }
  return 0;
}

void EditSession::Leave() {
  S().fields[row_ - 1].Text = EditFieldSlot(text_);
  const screen::ConsoleState& c = screen::Console();
  screen::ScreenLocate(c.row, c.col, common::kFalse, kUnderlineFirstScan, kLastScan);
}

}  // namespace controls::detail
