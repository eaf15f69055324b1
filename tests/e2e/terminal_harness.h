// Runs a program on a pseudo-terminal inside libvterm, an xterm-like
// emulator, so end-to-end tests can type, click and read the cells back
// with their colours in the program's own DOS attribute terms.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/files.h"

struct VTerm;
struct VTermScreen;

namespace e2e {

// A cell's colours as the terminal holds them, in DOS colour numbers (8 to
// 15 only where the terminal holds a bright colour), with bold and reverse
// apart.
struct CellLook {
  int fg = 7;
  int bg = 0;
  bool bold = false;
  bool reverse = false;
  bool operator==(const CellLook&) const = default;
};
void PrintTo(const CellLook& look, std::ostream* out);

enum class CursorShape { kBlock, kUnderline, kBar };
void PrintTo(CursorShape shape, std::ostream* out);

struct HarnessOptions {
  std::string cwd;
  // The program's state directory (XDG_STATE_HOME): by default beside the
  // working directory, as "<cwd>.state", so that runs in one directory
  // share their records and no two tests see each other's.
  std::string stateHome;
  int rows = 25;
  int cols = 80;
  std::string term = "xterm-256color";
  std::vector<std::string> env;  // extra NAME=value entries
  // The largest file the program may write (RLIMIT_FSIZE), in bytes.
  std::optional<unsigned long> fileSizeLimit;
};

class TerminalHarness {
 public:
  TerminalHarness(const std::vector<std::string>& argv, const HarnessOptions& options = {});
  ~TerminalHarness();
  TerminalHarness(const TerminalHarness&) = delete;
  TerminalHarness& operator=(const TerminalHarness&) = delete;

  void Send(std::string_view bytes);
  // An SGR mouse report, as xterm sends it; button 0 is the left one.
  void SendMouse(int row, int col, bool press, int button = 0);
  // A press and release of the left button, reported as the emulator does
  // in the mode and protocol the program switched on, or not at all.
  void Click(int row, int col);
  void Resize(int rows, int cols);

  // Reads the program's output until pred holds or the time is up; once it
  // holds, reads on until the output pauses, so the whole frame is there.
  bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000);
  bool WaitForText(int row, int col, std::string_view utf8, int timeoutMs = 5000);
  bool WaitForScreenText(std::string_view utf8, int timeoutMs = 5000);
  // Reads output until nothing more arrives for quietMs.
  void Settle(int quietMs = 150);
  // The exit code once the program has ended (128 + signal when killed).
  std::optional<int> WaitExit(int timeoutMs = 5000);

  std::string Text(int row, int col, int length) const;  // UTF-8, 1-based
  std::string Row(int row) const;
  std::string Screen() const;  // all rows, joined by newlines
  // DOS attribute: bg << 4 | fg | blink, a bold dark colour taken as its
  // bright form.
  int Attr(int row, int col) const;
  CellLook Look(int row, int col) const;
  bool CursorVisible() const { return cursorVisible_; }
  // The cursor's cell, 1-based: {row, col}.
  std::pair<int, int> CursorCell() const;
  CursorShape Shape() const { return shape_; }
  bool AltScreen() const { return altScreen_; }
  int MouseMode() const { return mouseMode_; }
  int Bells() const { return bells_; }
  // Whether the pty's modes (input, output, control, local and the control
  // characters) are all back as the program found them.
  bool TerminalModesRestored() const;
  std::size_t BytesReceived() const { return output_.size(); }
  // Every byte the program has written to the terminal.
  const std::string& Output() const { return output_; }
  pid_t Pid() const { return pid_; }

 private:
  bool Pump(int timeoutMs);
  friend struct HarnessCallbacks;

  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  int master_ = -1;
  pid_t pid_ = -1;
  std::optional<int> exitCode_;
  bool cursorVisible_ = true;
  CursorShape shape_ = CursorShape::kBlock;
  bool altScreen_ = false;
  int mouseMode_ = 0;
  int bells_ = 0;
  std::string output_;
  int rows_;
  int cols_;
  termios initialModes_{};
};

// The state directory the harness gives a program that runs in `cwd`.
std::string StateHomeOf(const std::string& cwd);

// A fresh temporary directory, removed with its contents (and the state
// directory beside it) at the end.
class TempDir : public support::TempDir {
 public:
  TempDir() : support::TempDir("wisselmax-e2e") {}
  ~TempDir();
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;
};

}  // namespace e2e
