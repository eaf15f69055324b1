#include "screen/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cwchar>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
// curses.h declares a global "struct screen", which would clash with our
// namespace; the tag is opaque to us, so rename it here.
#define screen curses_screen
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef screen

#include "screen/internal/cell_look.h"

namespace screen {
namespace {

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// The cell looks count colours as curses does.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 && COLOR_BLUE == 4 &&
              COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

CursesTerminal* g_open = nullptr;
termios g_savedTermios{};
termios g_programTermios{};
bool g_haveTermios = false;

// Terminal strings that the signal handlers write as they are: made in
// advance, since a handler may only make async-signal-safe calls.
struct SignalBytes {
  char bytes[512];
  std::size_t length = 0;
  void Append(const char* text) {
    if (text == nullptr) return;
    const std::size_t n = std::strlen(text);
    if (length + n >= sizeof bytes) return;
    std::memcpy(bytes + length, text, n);
    length += n;
  }
  void Write() const {
    if (length == 0) return;
    ssize_t ignored = write(STDOUT_FILENO, bytes, length);
    (void)ignored;
  }
};
SignalBytes g_leave;  // gives the terminal back
SignalBytes g_enter;  // takes it again after a suspend
int g_wakePipe[2] = {-1, -1};
// Set when the whole screen must be sent again: a resize or a resume.
volatile sig_atomic_t g_resized = 0;

const char* Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void WakeForRepaint() {
  g_resized = 1;
  const char b = 'r';
  ssize_t ignored = write(g_wakePipe[1], &b, 1);
  (void)ignored;
}

void OnFatalSignal(int sig) {
  g_leave.Write();
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
  signal(sig, SIG_DFL);
  raise(sig);
}

// Ctrl+Z: give the terminal back, stop, and take it again on resume.
void OnSuspend(int) {
  const int saved = errno;
  g_leave.Write();
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_savedTermios);
  // SIGSTOP, which also stops a process whose group has no shell above it.
  raise(SIGSTOP);
  // Continued.
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSADRAIN, &g_programTermios);
  g_enter.Write();
  WakeForRepaint();
  errno = saved;
}

void OnResize(int) {
  const int saved = errno;
  WakeForRepaint();
  errno = saved;
}

void RestoreOpenTerminal() {
  if (g_open != nullptr) g_open->Restore();
}

void OnTerminate() {
  RestoreOpenTerminal();
  if (const auto e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      std::fprintf(stderr, "wisselmax: %s\n", x.what());
    } catch (...) {
      std::fprintf(stderr, "wisselmax: unexpected error\n");
    }
  }
  std::_Exit(1);
}

void DrainWakePipe() {
  char buffer[64];
  while (read(g_wakePipe[0], buffer, sizeof buffer) > 0) {
  }
}

bool LocaleShows(char32_t c) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != static_cast<std::size_t>(-1);
}

// Refuses a terminal type that terminfo does not know or that cannot put
// the cursor on a cell, before anything is sent to the terminal.
void TerminalTypeCheck(const char* term) {
  int error = 0;
  if (setupterm(term, STDOUT_FILENO, &error) != OK) {
    throw TerminalError(std::string("unknown terminal type \"") + term + "\"");
  }
  const bool addressable = Capability("cup") != nullptr;
  del_curterm(cur_term);
  if (!addressable) throw TerminalError(std::string("terminal type \"") + term + "\" cannot move the cursor");
}

// The notice's words in rows of at most width columns.
std::vector<std::string> WordWrap(const std::string& text, int width) {
  std::vector<std::string> rows(1);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = std::min(text.find(' ', start), text.size());
    const std::string word = text.substr(start, end - start);
    if (!rows.back().empty() && static_cast<int>(rows.back().size() + 1 + word.size()) > width) rows.emplace_back();
    if (!rows.back().empty()) rows.back() += ' ';
    rows.back() += word;
    start = end + 1;
  }
  return rows;
}

bool LooksLikeXterm(const char* term) {
  for (const char* prefix : {"xterm", "tmux", "screen", "rxvt", "alacritty", "kitty", "foot", "st-", "wezterm", "vte", "gnome", "konsole"}) {
    if (std::strncmp(term, prefix, std::strlen(prefix)) == 0) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw TerminalError("standard input and output must be a terminal");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') throw TerminalError("TERM is not set");
  TerminalTypeCheck(term);
  std::unique_ptr<CursesTerminal> t(new CursesTerminal);
  if (tcgetattr(STDIN_FILENO, &g_savedTermios) == 0) g_haveTermios = true;
  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (s == nullptr) throw TerminalError(std::string("unknown terminal type \"") + term + "\"");
  set_term(s);
  t->tooSmall_ = LINES < kRows || COLS < kCols;
  t->traits_.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  t->traits_.localeShows = LocaleShows;
  t->mouse_ = Capability("kmous") != nullptr || LooksLikeXterm(term);
  t->Setup();
  g_open = t.get();
  return t;
}

void CursesTerminal::Setup() {
  ModesSet();
  ColoursInit();
  if (mouse_) putp(kMouseOn);
  tcgetattr(STDIN_FILENO, &g_programTermios);
  SignalBytesPrepare();
  HandlersInstall();
}

void CursesTerminal::ModesSet() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, FALSE);
  curs_set(0);
  // Ctrl+S and Ctrl+Q are keys, not flow control.
  termios raw{};
  if (tcgetattr(STDIN_FILENO, &raw) == 0) {
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
}

void CursesTerminal::ColoursInit() {
  if (!has_colors()) return;
  start_color();
  // Pair 0 is light grey on black, said outright rather than taken from the
  // terminal's own colours.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  const detail::ColourDepth depth = detail::ColourDepthOf(COLORS, COLOR_PAIRS);
  traits_.colours = depth.colours;
  traits_.brightColours = depth.brightColours;
  if (!depth.colours) return;
  for (int pair = 1; pair < detail::PairsUsed(depth.brightColours); ++pair) {
    const detail::PairColours c = detail::ColoursOfPair(pair, depth.brightColours);
    init_pair(static_cast<short>(pair), static_cast<short>(c.fg), static_cast<short>(c.bg));
  }
}

void CursesTerminal::SignalBytesPrepare() const {
  g_leave = {};
  if (mouse_) g_leave.Append(kMouseOff);
  g_leave.Append(Capability("Se"));
  g_leave.Append(Capability("sgr0"));
  g_leave.Append(Capability("cnorm"));
  g_leave.Append(Capability("clear"));
  g_leave.Append(Capability("rmcup"));
  g_enter = {};
  g_enter.Append(Capability("smcup"));
  g_enter.Append(Capability("civis"));
  if (mouse_) g_enter.Append(kMouseOn);
}

void CursesTerminal::HandlersInstall() {
  if (g_wakePipe[0] < 0 && pipe(g_wakePipe) == 0) {
    for (int fd : g_wakePipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
  struct sigaction fatal{};
  fatal.sa_handler = OnFatalSignal;
  sigemptyset(&fatal.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &fatal, nullptr);
  struct sigaction resize{};
  resize.sa_handler = OnResize;
  sigemptyset(&resize.sa_mask);
  sigaction(SIGWINCH, &resize, nullptr);
  struct sigaction suspend{};
  suspend.sa_handler = OnSuspend;
  sigemptyset(&suspend.sa_mask);
  sigaction(SIGTSTP, &suspend, nullptr);
  std::set_terminate(OnTerminate);
  std::atexit(RestoreOpenTerminal);
}

CursesTerminal::~CursesTerminal() { Restore(); }

void CursesTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  if (mouse_) putp(kMouseOff);
  if (const char* se = Capability("Se")) putp(se);
  curs_set(1);
  endwin();
  if (g_haveTermios) tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTermios);
  std::fflush(stdout);
  signal(SIGTSTP, SIG_DFL);
  g_leave = {};
  g_enter = {};
  if (g_open == this) g_open = nullptr;
}

void CursesTerminal::SizeCheck() {
  if (!g_resized) return;
  g_resized = 0;
  DrainWakePipe();
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  fullRepaint_ = true;
  clearok(curscr, TRUE);
  tooSmall_ = LINES < kRows || COLS < kCols;
}

bool CursesTerminal::ScreenVisible() {
  SizeCheck();
  return !tooSmall_;
}

void CursesTerminal::PaintNotice() {
  erase();
  // Short enough for one row of a 40-column terminal, whatever its size.
  const std::vector<std::string> rows = WordWrap(
      "Needs " + std::to_string(kCols) + "x" + std::to_string(kRows) + ", now " + std::to_string(COLS) + "x" +
          std::to_string(LINES) + ". Ctrl+C quits.",
      COLS);
  for (int row = 0; row < static_cast<int>(rows.size()) && row < LINES; ++row) {
    mvaddnstr(row, 0, rows[row].c_str(), COLS);
  }
  curs_set(0);
  refresh();
  fullRepaint_ = true;
}

void CursesTerminal::PutCell(int row, int col, const detail::CellLook& look) {
  attr_t attrs = A_NORMAL;
  if (look.bold) attrs |= A_BOLD;
  if (look.blink) attrs |= A_BLINK;
  if (look.reverse) attrs |= A_REVERSE;
  if (look.lineDrawing != 0) {
    mvaddch(row, col, NCURSES_ACS(look.lineDrawing) | attrs | static_cast<chtype>(COLOR_PAIR(look.pair)));
    return;
  }
  const wchar_t text[2] = {static_cast<wchar_t>(look.glyph), L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, static_cast<short>(look.pair), nullptr);
  mvadd_wch(row, col, &cc);
}

void CursesTerminal::Present(const TextScreen& cells, const CursorView& cursor) {
  if (restored_) return;
  SizeCheck();
  if (tooSmall_) {
    PaintNotice();
    return;
  }
  if (fullRepaint_) erase();
  for (int i = 0; i < kRows * kCols; ++i) {
    if (!fullRepaint_ && cells[i] == sent_[i]) continue;
    PutCell(i / kCols, i % kCols, detail::LookOf(cells[i], traits_));
  }
  sent_ = cells;
  fullRepaint_ = false;
  if (cursor.visible) {
    move(cursor.row - 1, cursor.col - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  const int shape = cursor.visible ? (cursor.block ? 2 : 4) : shapeSent_;
  if (shape != shapeSent_) {
    if (const char* ss = Capability("Ss")) {
      putp(tiparm(ss, shape));
      std::fflush(stdout);
    }
    shapeSent_ = shape;
  }
}

std::string CursesTerminal::ReadInput() {
  std::string bytes;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  char buffer[4096];
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (bytes.empty() && (p.revents & (POLLHUP | POLLERR))) {
    // The terminal has gone: end as on a hang-up.
    raise(SIGHUP);
  }
  return bytes;
}

void CursesTerminal::WaitInput(int timeoutMs) {
  pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {g_wakePipe[0], POLLIN, 0}};
  poll(p, g_wakePipe[0] >= 0 ? 2 : 1, timeoutMs < 0 ? 0 : timeoutMs);
}

void CursesTerminal::Bell() {
  if (!restored_) beep();
}

}  // namespace screen
