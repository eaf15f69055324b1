// An in-memory terminal for tests: it holds a script of input bytes, counts
// flushes and bells, and lets a test read back the cells it was last given
// (what a user would see) or the TextScreen itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "screen/terminal.h"
#include "tests/support/screen_text.h"

namespace screen {

class MemoryTerminal final : public Terminal {
 public:
  void Present(const TextScreen& cells, const CursorView& cursor) override;
  std::string ReadInput() override;
  void WaitInput(int timeoutMs) override;
  void Bell() override { ++bells; }
  void Restore() override { ++restores; }
  bool ScreenVisible() override { return visible; }
  bool MouseAvailable() const override { return mouse; }
  bool Utf8() const override { return utf8; }
  std::vector<DeclaredKey> DeclaredKeys() const override { return declared; }

  // Raw input bytes, as a terminal would send them.
  void PushKeys(const std::string& bytes) { input += bytes; }
  // An SGR mouse report of this pointer state.
  void PushMouse(int row, int col, bool left, bool right = false);
  // What the last Present delivered.
  std::string Text(int row, int col, int length) const { return CellsText(shown, row, col, length); }
  int Attr(int row, int col) const { return CellsAttr(shown, row, col); }
  // The TextScreen as it stands, flushed or not.
  static std::string ModelText(int row, int col, int length) { return CellsText(Cells(), row, col, length); }
  static int ModelAttr(int row, int col) { return CellsAttr(Cells(), row, col); }

  bool mouse = true;
  bool utf8 = true;
  bool visible = true;
  std::vector<DeclaredKey> declared;  // taken in when attached
  std::string input;
  TextScreen shown{};
  CursorView cursor;
  int presents = 0;
  int bells = 0;
  int restores = 0;
  // Called when the program waits with no input left; the default throws,
  // so a test whose script runs out fails instead of hanging.
  std::function<void()> onIdle;

 private:
  bool leftDown_ = false;
  bool rightDown_ = false;
};

struct ScriptExhausted {};

}  // namespace screen
