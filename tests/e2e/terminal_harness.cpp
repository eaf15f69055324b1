#include "tests/e2e/terminal_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "screen/cp437.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFrameQuietMs = 30;

// Terminal colour numbers order red and blue the other way round from DOS.
int DosColour(const VTermColor& c, bool background) {
  // The lowest and highest of the three colour bits change places; bit 3, the bright one, stays.
  // Terminal 12, bright blue, gives entry 4, which is 1, and with the 8 added DOS 9.
  static const int kFromTerminal[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (background ? VTERM_COLOR_IS_DEFAULT_BG(&c) : VTERM_COLOR_IS_DEFAULT_FG(&c)) return background ? 0 : 7;
  // A palette index from 16 up or a direct RGB colour has no DOS number and reads as 0.
  if (!VTERM_COLOR_IS_INDEXED(&c) || c.indexed.idx >= 16) return 0;
  const int idx = c.indexed.idx;
  return kFromTerminal[idx & 7] | (idx & 8);
}

// A write may take only part of the bytes, so the loop goes on with the rest; an error or a zero
// count ends it without a report.
void WriteAll(int fd, const char* s, size_t len) {
  while (len > 0) {
    const ssize_t n = write(fd, s, len);
    if (n <= 0) return;
    s += n;
    len -= static_cast<size_t>(n);
  }
}

}  // namespace

struct HarnessCallbacks {
  // The emulator's answers to queries from the program go back the way typed keys do.
  static void Output(const char* s, size_t len, void* user) {
    WriteAll(static_cast<TerminalHarness*>(user)->master_, s, len);
  }
  static int TermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* h = static_cast<TerminalHarness*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) h->cursorVisible_ = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) h->altScreen_ = val->boolean != 0;
    if (prop == VTERM_PROP_MOUSE) h->mouseMode_ = val->number;
    if (prop == VTERM_PROP_CURSORSHAPE) {
      h->shape_ = val->number == VTERM_PROP_CURSORSHAPE_UNDERLINE ? CursorShape::kUnderline
                  : val->number == VTERM_PROP_CURSORSHAPE_BLOCK   ? CursorShape::kBlock
                                                                  : CursorShape::kBar;
    }
    // Nonzero accepts the change; on 0 libvterm would not apply the property.
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<TerminalHarness*>(user)->bells_;
    return 1;
  }
};

TerminalHarness::TerminalHarness(const std::vector<std::string>& argv, const HarnessOptions& options)
    : rows_(options.rows), cols_(options.cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &HarnessCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  static VTermScreenCallbacks callbacks{};
  callbacks.settermprop = &HarnessCallbacks::TermProp;
  callbacks.bell = &HarnessCallbacks::Bell;
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows_);
  ws.ws_col = static_cast<unsigned short>(cols_);
  const std::string state = options.stateHome.empty() ? StateHomeOf(options.cwd) : options.stateHome;
  // The modes a fresh pty starts in, so the program's exit can be held to them.
  int probeMaster = -1, probeSlave = -1;
  if (openpty(&probeMaster, &probeSlave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty failed");
  const bool probed = tcgetattr(probeSlave, &initialModes_) == 0;
  close(probeSlave);
  close(probeMaster);
  if (!probed) throw std::runtime_error("tcgetattr failed");
  pid_ = forkpty(&master_, nullptr, &initialModes_, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // As a shell starts it: every signal at its default and none blocked,
    // whatever the test runner's own are (Python's ignore SIGPIPE and
    // SIGXFSZ, and children inherit that).
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.fileSizeLimit) {
      const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    setenv("TERM", options.term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    for (const std::string& e : options.env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalHarness::~TerminalHarness() {
  // Once WaitExit has reaped the child its pid may belong to another process, so only an unreaped
  // one is killed.
  if (!exitCode_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  if (master_ >= 0) close(master_);
  vterm_free(vt_);
}

void TerminalHarness::Send(std::string_view bytes) { WriteAll(master_, bytes.data(), bytes.size()); }

void TerminalHarness::SendMouse(int row, int col, bool press, int button) {
  // The column comes before the row: a left press at row 5, column 12 is sent as 0;12;5 and M, its
  // release with m.
  Send("\x1b[<" + std::to_string(button) + ";" + std::to_string(col) + ";" + std::to_string(row) + (press ? "M" : "m"));
}

void TerminalHarness::Click(int row, int col) {
  vterm_mouse_move(vt_, row - 1, col - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
}

void TerminalHarness::Resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The emulator changes size before the program hears of it through SIGWINCH, so the redraw lands
  // on the new grid.
  vterm_set_size(vt_, rows, cols);
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  ioctl(master_, TIOCSWINSZ, &ws);
}

bool TerminalHarness::Pump(int timeoutMs) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, timeoutMs) <= 0) return false;
  char buffer[8192];
  bool any = false;
  for (;;) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) break;
    any = true;
    output_.append(buffer, static_cast<std::size_t>(n));
    vterm_input_write(vt_, buffer, static_cast<size_t>(n));
  }
  vterm_screen_flush_damage(screen_);
  return any;
}

bool TerminalHarness::WaitFor(const std::function<bool()>& pred, int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (pred()) {
      // The rest of the frame may still be on its way.
      Settle(kFrameQuietMs);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    // One last look, as the final Pump may have brought what pred waits for.
    if (left <= 0) return pred();
    // Short slices let pred be tried again even while the program prints nothing.
    Pump(static_cast<int>(std::min<long long>(left, 20)));
  }
}

bool TerminalHarness::WaitForText(int row, int col, std::string_view utf8, int timeoutMs) {
  // The size in bytes is never less than the number of characters, so Text may return more than is
  // asked for; only its beginning is compared.
  return WaitFor([&] { return Text(row, col, static_cast<int>(utf8.size())).rfind(utf8, 0) == 0; }, timeoutMs);
}

bool TerminalHarness::WaitForScreenText(std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return Screen().find(utf8) != std::string::npos; }, timeoutMs);
}

void TerminalHarness::Settle(int quietMs) {
  while (Pump(quietMs)) {
  }
}

std::optional<int> TerminalHarness::WaitExit(int timeoutMs) {
  const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exitCode_) {
    // Output must be read while waiting, or a program blocked on a full pty would never end.
    Pump(10);
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A program ended by SIGTERM, signal 15, gives 143.
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (Clock::now() > end) return std::nullopt;
  }
  // What was printed just before the end may still be in the pty.
  while (Pump(20)) {
  }
  return exitCode_;
}

std::string TerminalHarness::Text(int row, int col, int length) const {
  std::string out;
  for (int c = col; c < col + length && c <= cols_; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
    // A cell never written holds 0 and reads as a space. Only the first code point counts;
    // combining marks are left out.
    screen::AppendUtf8(out, cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]));
  }
  return out;
}

std::string TerminalHarness::Row(int row) const { return Text(row, 1, cols_); }

std::string TerminalHarness::Screen() const {
  std::string out;
  for (int r = 1; r <= rows_; ++r) out += Row(r) + "\n";
  return out;
}

int TerminalHarness::Attr(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  const CellLook look = Look(row, col);
  // Bit 7 is blink, so a bright background loses its bright bit. Bold colour 7 on 1 gives 0x1F.
  return (cell.attrs.blink ? 0x80 : 0) | (look.bg & 7) << 4 | look.fg | (look.bold ? 8 : 0);
}

CellLook TerminalHarness::Look(int row, int col) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  return {DosColour(cell.fg, false), DosColour(cell.bg, true), cell.attrs.bold != 0, cell.attrs.reverse != 0};
}

std::pair<int, int> TerminalHarness::CursorCell() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

void PrintTo(const CellLook& look, std::ostream* out) {
  *out << "fg " << look.fg << " on " << look.bg << (look.bold ? ", bold" : "") << (look.reverse ? ", reverse" : "");
}

void PrintTo(CursorShape shape, std::ostream* out) {
  *out << (shape == CursorShape::kBlock ? "block" : shape == CursorShape::kUnderline ? "underline" : "bar");
}

bool TerminalHarness::TerminalModesRestored() const {
  termios t{};
  // On Linux the master answers with the modes of the program's side, even after the program has
  // ended.
  if (tcgetattr(master_, &t) != 0) return false;
  const termios& was = initialModes_;
  return t.c_iflag == was.c_iflag && t.c_oflag == was.c_oflag && t.c_cflag == was.c_cflag &&
         t.c_lflag == was.c_lflag && std::equal(std::begin(t.c_cc), std::end(t.c_cc), std::begin(was.c_cc));
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The base class still exists here, so path() works. The error_code form keeps a failed removal
  // from throwing out of the destructor.
  std::filesystem::remove_all(StateHomeOf(path()), ignored);
}

std::string StateHomeOf(const std::string& cwd) {
  // For /tmp/a this is /tmp/a.state, a neighbour, so it never shows up in a listing of the working
  // directory.
  return (cwd.empty() ? std::filesystem::current_path().string() : cwd) + ".state";
}

void TempDir::Write(const std::string& name, const std::string& bytes) const { support::WriteFile(Path(name), bytes); }

// An absent file and an empty one both read as ""; Exists tells them apart.
std::string TempDir::Read(const std::string& name) const { return support::ReadFile(Path(name)).value_or(""); }

bool TempDir::Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

}  // namespace e2e
