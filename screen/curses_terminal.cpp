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
#include <type_traits>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
// curses.h declares a global "struct screen", which would clash with our
// namespace; the tag is opaque to us, so rename it here.
#define screen curses_screen
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef screen

#include "screen/cp437.h"

namespace screen {
namespace {

constexpr const char* kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";

// Terminal colour numbers order red and blue the other way round.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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

// The terminal's own line-drawing character for a CP437 byte, or 0.
chtype AlternateChar(unsigned char ch) {
  switch (ch) {
    case 0xC4: case 0xCD: return ACS_HLINE;
    case 0xB3: case 0xBA: return ACS_VLINE;
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return ACS_ULCORNER;
    case 0xBF: case 0xBB: case 0xB8: case 0xB7: return ACS_URCORNER;
    case 0xC0: case 0xC8: case 0xD4: case 0xD3: return ACS_LLCORNER;
    case 0xD9: case 0xBC: case 0xBE: case 0xBD: return ACS_LRCORNER;
    case 0xC3: case 0xCC: case 0xC6: case 0xC7: return ACS_LTEE;
    case 0xB4: case 0xB9: case 0xB5: case 0xB6: return ACS_RTEE;
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return ACS_TTEE;
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return ACS_BTEE;
    case 0xC5: case 0xCE: case 0xD8: case 0xD7: return ACS_PLUS;
    case 0xB0: case 0xB1: case 0xB2: return ACS_CKBOARD;
    case 0xDB: return ACS_BLOCK;
    case 0xFE: case 0xF9: case 0xFA: case 0x07: return ACS_BULLET;
    case 0xF8: return ACS_DEGREE;
    case 0xF1: return ACS_PLMINUS;
    case 0xF3: return ACS_LEQUAL;
    case 0xF2: return ACS_GEQUAL;
    case 0xE3: return ACS_PI;
    case 0x9C: return ACS_STERLING;
    case 0x04: return ACS_DIAMOND;
    case 0x18: case 0x1E: return ACS_UARROW;
    case 0x19: case 0x1F: return ACS_DARROW;
    case 0x1A: case 0x10: return ACS_RARROW;
    case 0x1B: case 0x11: return ACS_LARROW;
    default: return 0;
  }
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
  std::unique_ptr<CursesTerminal> t(new CursesTerminal);
  if (tcgetattr(STDIN_FILENO, &g_savedTermios) == 0) g_haveTermios = true;
  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (s == nullptr) throw TerminalError(std::string("unknown terminal type \"") + term + "\"");
  set_term(s);
  t->utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  t->mouse_ = Capability("kmous") != nullptr || LooksLikeXterm(term);
  t->Setup();
  g_open = t.get();
  return t;
}

void CursesTerminal::Setup() {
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
  if (has_colors()) {
    start_color();
    colours_ = true;
    brightColours_ = COLORS >= 16 && COLOR_PAIRS >= 129;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < (brightColours_ ? 16 : 8); ++fg) {
        const short f = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        const short pair = static_cast<short>(1 + bg * (brightColours_ ? 16 : 8) + fg);
        if (pair < COLOR_PAIRS) init_pair(pair, f, kCursesColour[bg]);
      }
    }
  }
  if (mouse_) putp(kMouseOn);

  tcgetattr(STDIN_FILENO, &g_programTermios);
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

bool CursesTerminal::CheckResize() {
  if (!g_resized) return false;
  g_resized = 0;
  DrainWakePipe();
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  return true;
}

void CursesTerminal::PaintNotice() {
  erase();
  const std::string notice = "Wisselmax needs a terminal of at least 80 x 25 (now " + std::to_string(COLS) + " x " +
                             std::to_string(LINES) + ")";
  mvaddnstr(0, 0, notice.c_str(), COLS);
  curs_set(0);
  refresh();
}

static_assert(std::is_same_v<attr_t, unsigned int>);

void CursesTerminal::PutCell(int row, int col, unsigned char ch, unsigned int attrs, short pair) {
  wchar_t glyph = static_cast<wchar_t>(Cp437Glyph(ch));
  if (!utf8_ && glyph >= 0x80) {
    // Outside UTF-8 the frames come from the terminal's line-drawing set and
    // anything the locale cannot show becomes "?".
    if (const chtype acs = AlternateChar(ch)) {
      mvaddch(row, col, acs | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
      return;
    }
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    if (std::wcrtomb(bytes, glyph, &state) == static_cast<std::size_t>(-1)) glyph = L'?';
  }
  const wchar_t text[2] = {glyph, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wch(row, col, &cc);
}

void CursesTerminal::Present(const TextScreen& cells, const CursorView& cursor) {
  if (restored_) return;
  if (CheckResize()) {
    fullRepaint_ = true;
    clearok(curscr, TRUE);
  }
  if (LINES < kRows || COLS < kCols) {
    tooSmall_ = true;
    PaintNotice();
    return;
  }
  if (tooSmall_ || fullRepaint_) {
    erase();
    tooSmall_ = false;
    fullRepaint_ = true;
  }
  for (int i = 0; i < kRows * kCols; ++i) {
    if (!fullRepaint_ && cells[i] == sent_[i]) continue;
    const Cell c = cells[i];
    const int fg = c.attr & 15;
    const int bg = (c.attr >> 4) & 7;
    attr_t attrs = (c.attr & 0x80) ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (colours_) {
      pair = static_cast<short>(1 + bg * (brightColours_ ? 16 : 8) + (brightColours_ ? fg : fg & 7));
      if (!brightColours_ && (fg & 8)) attrs |= A_BOLD;
    } else if (bg != 0) {
      attrs |= A_REVERSE;
    }
    PutCell(i / kCols, i % kCols, c.ch, attrs, pair);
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
