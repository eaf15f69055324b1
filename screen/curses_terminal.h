// The real terminal over ncursesw: CP437 glyphs in DOS colours, only
// changed cells sent, xterm SGR mouse reporting, a notice while the
// terminal is smaller than 80 x 25, and the terminal restored on every
// way out (normal end, INT, TERM, HUP, an uncaught exception).
#pragma once

#include <memory>
#include <stdexcept>

#include "screen/internal/cell_look.h"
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
  bool ScreenVisible() override;
  bool MouseAvailable() const override { return mouse_; }
  bool Utf8() const override { return traits_.utf8; }

 private:
  CursesTerminal() = default;
  void Setup();
  void ModesSet();
  void ColoursInit();
  void SignalBytesPrepare() const;
  void HandlersInstall();
  // Takes in a resize signalled since the last look.
  void SizeCheck();
  void PaintNotice();
  void PutCell(int row, int col, const detail::CellLook& look);

  bool mouse_ = false;
  bool restored_ = false;
  bool tooSmall_ = false;
  bool fullRepaint_ = true;
  detail::TerminalTraits traits_;
  TextScreen sent_{};
  int shapeSent_ = -1;
};

}  // namespace screen
