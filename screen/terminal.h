// The Terminal seam: shows the TextScreen, delivers raw input bytes, rings
// the bell, waits for input with a time-out, says whether the screen can be
// seen, and gives the terminal back. The real terminal runs over ncursesw;
// the tests have an in-memory one.
#pragma once

#include <string>
#include <vector>

#include "screen/text_screen.h"

namespace screen {

struct CursorView {
  int row = 1;
  int col = 1;
  bool visible = false;
  bool block = false;
};

// The bytes a terminal sends for a key, as its own description (its
// terminfo entry) declares them, and the key string they stand for.
struct DeclaredKey {
  std::string bytes;
  std::string key;
};

class Terminal {
 public:
  virtual ~Terminal() = default;
  // Sends the cells that changed since the last call.
  virtual void Present(const TextScreen& cells, const CursorView& cursor) = 0;
  // Input bytes that are waiting now; never blocks.
  virtual std::string ReadInput() = 0;
  // Blocks until input is waiting or timeoutMs has passed.
  virtual void WaitInput(int timeoutMs) = 0;
  virtual void Bell() = 0;
  // Gives the terminal back as the program found it; safe to call more
  // than once, and nothing is shown afterwards.
  virtual void Restore() = 0;
  // False while the terminal cannot show the screen (it is smaller than
  // the screen needs): the user sees only a notice, so input must not act.
  virtual bool ScreenVisible() = 0;
  // The screen row that a mouse report's row stands for, where the
  // terminal shows the screen with rows folded away.
  virtual int ScreenRowOf(int terminalRow) const { return terminalRow; }
  virtual bool MouseAvailable() const = 0;
  // The keys this terminal declares, read besides the common xterm and VT
  // sequences.
  virtual std::vector<DeclaredKey> DeclaredKeys() const { return {}; }
  // Under a UTF-8 locale, input and names are UTF-8.
  virtual bool Utf8() const = 0;
};

void AttachTerminal(Terminal& terminal);
Terminal& CurrentTerminal();

// Sends the screen to the terminal now.
void Flush();
// Sends it when the last flush is about 30 ms old; cheap to call often.
void FlushIfDue();
// Flushes, then blocks until input is waiting or timeoutMs has passed.
void WaitForInput(int timeoutMs);
// Gives the attached terminal back, so that the program's last words can be
// printed on the normal screen.
void RestoreTerminal();

}  // namespace screen
