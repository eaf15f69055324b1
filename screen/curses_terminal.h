// The real terminal over ncursesw: CP437 glyphs in DOS colours, only
// changed cells sent, xterm SGR mouse reporting, a notice while the
// terminal is smaller than 80 x 25, and the terminal restored on every
// way out (normal end, INT, TERM, HUP, an uncaught exception).
#pragma once

#include <memory>
#include <stdexcept>

#include "screen/terminal.h"

namespace screen {

// Why the terminal cannot be used, as one line for standard error.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class CursesTerminal final : public Terminal {
 public:
  // Takes over the terminal on standard input and output, or throws
  // TerminalError.
  static std::unique_ptr<CursesTerminal> Open();
  ~CursesTerminal() override;

  void Present(const TextScreen& cells, const CursorView& cursor) override;
  std::string ReadInput() override;
  void WaitInput(int timeoutMs) override;
  void Bell() override;
  void Restore() override;
  bool MouseAvailable() const override { return mouse_; }
  bool Utf8() const override { return utf8_; }

 private:
  CursesTerminal() = default;
  void Setup();
  bool CheckResize();
  void PaintNotice();
  void PutCell(int row, int col, unsigned char ch, unsigned int attrs, short pair);

  bool mouse_ = false;
  bool utf8_ = false;
  bool restored_ = false;
  bool tooSmall_ = false;
  bool fullRepaint_ = true;
  bool brightColours_ = false;
  bool colours_ = false;
  TextScreen sent_{};
  int shapeSent_ = -1;
};

}  // namespace screen
