#include "screen/curses_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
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
#include "screen/internal/row_fold.h"
#include "screen/internal/terminal_entry.h"
#include "screen/internal/terminal_signals.h"

namespace screen {
namespace {

// Why the terminal cannot be used, as one line for standard error.
struct TerminalError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The cell looks count colours as curses does.
static_assert(COLOR_BLACK == 0 && COLOR_RED == 1 && COLOR_GREEN == 2 && COLOR_YELLOW == 3 && COLOR_BLUE == 4 &&
              COLOR_MAGENTA == 5 && COLOR_CYAN == 6 && COLOR_WHITE == 7);

// tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a string
// capability; both become null here. It needs a current terminal, so setupterm or newterm must
// come first.
const char* Capability(const char* name) {
  char* value = tigetstr(const_cast<char*>(name));
  return value == nullptr || value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

bool LocaleShows(char32_t c) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, static_cast<wchar_t>(c), &state) != static_cast<std::size_t>(-1);
}

// Refuses a terminal type that terminfo does not know or that cannot put
// the cursor on a cell, before anything is sent to the terminal.
void TerminalTypeCheck(const char* term) {
  // With somewhere to put the error, setupterm returns on failure; given null it would print a
  // message and exit the program.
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
    // The 1 is the joining space. At width 12, "Needs" and "80x23," fill a row exactly (5 + 1 +
    // 6), and "now" starts the next. A word wider than the row gets one to itself, uncut.
    if (!rows.back().empty() && static_cast<int>(rows.back().size() + 1 + word.size()) > width) rows.emplace_back();
    if (!rows.back().empty()) rows.back() += ' ';
    rows.back() += word;
    start = end + 1;
  }
  return rows;
}

// Writes bytes that switch a mode of the terminal straight to it, past
// every buffer: neither curses nor stdio holds them back until some later
// flush. Curses has sent what it had by then, since each of its steps
// that switch a mode (cursor visibility, keypad, the alternate screen) and
// each screen update ends with its own flush.
void Send(const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal has gone
    sent += static_cast<std::size_t>(n);
  }
}

std::string CapabilityText(const char* name) {
  const char* bytes = Capability(name);
  return bytes != nullptr ? bytes : "";
}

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
  int ScreenRowOf(int terminalRow) const override { return detail::ScreenRowOf(terminalRow, LINES); }
  bool MouseAvailable() const override { return mouse_ != detail::MouseProtocol::kNone; }
  std::vector<DeclaredKey> DeclaredKeys() const override { return keys_; }
  bool Utf8() const override { return traits_.utf8; }

 private:
  CursesTerminal() = default;
  void Setup();
  void ModesSet();
  void ColoursInit();
  void SignalBytesPrepare() const;
  // Takes in a resize or a resume signalled since the last look.
  void SizeCheck();
  // Whether the terminal is large enough for the cells last given.
  bool Fits() const { return COLS >= kCols && LINES >= detail::RowsNeeded(given_); }
  void PaintNotice();
  void PutCell(int row, int col, const detail::CellLook& look);

  detail::MouseProtocol mouse_ = detail::MouseProtocol::kNone;
  std::vector<DeclaredKey> keys_;
  bool restored_ = false;
  // Set when curses' screen may no longer match sent_, so that comparing cells would miss some;
  // starts true because nothing has been sent.
  bool fullRepaint_ = true;
  detail::TerminalTraits traits_;
  TextScreen given_{};
  TextScreen sent_{};
  int shapeSent_ = -1;
};

}  // namespace

std::unique_ptr<CursesTerminal> CursesTerminal::Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    throw TerminalError("standard input and output must be a terminal");
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') throw TerminalError("TERM is not set");
  TerminalTypeCheck(term);
  std::unique_ptr<CursesTerminal> t(new CursesTerminal);
  detail::TerminalModesSave();
  // The handlers come before curses, which then leaves those signals
  // alone: it would otherwise set Ctrl+Z to be ignored during each screen
  // update, dropping one that waits for a hold's release.
  detail::SignalHandlersInstall(*t);
  SCREEN* s = newterm(nullptr, stdout, stdin);
  if (s == nullptr) {
    detail::SignalHandlersForget(*t);
    throw TerminalError(std::string("unknown terminal type \"") + term + "\"");
  }
  set_term(s);
  t->traits_.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  t->traits_.localeShows = LocaleShows;
  t->mouse_ = detail::MouseProtocolOf(Capability);
  t->keys_ = detail::DeclaredKeysOf(Capability);
  t->Setup();
  return t;
}

void CursesTerminal::Setup() {
  ModesSet();
  ColoursInit();
  Send(detail::MouseOn(mouse_));
  detail::TerminalModesTake();
  SignalBytesPrepare();
}

void CursesTerminal::ModesSet() {
  cbreak();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // Curses is not to interpret keys: ReadInput takes the bytes as they come, escape sequences
  // included.
  keypad(stdscr, FALSE);
  curs_set(0);
  detail::TerminalModesForKeys();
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
  // Starts at 1, as pair 0 was set above. Pair 1 is DOS blue on black, terminal colours 4 on 0;
  // pair 7 holds the black on black displaced from 0.
  for (int pair = 1; pair < detail::PairsUsed(depth.brightColours); ++pair) {
    const detail::PairColours c = detail::ColoursOfPair(pair, depth.brightColours);
    init_pair(static_cast<short>(pair), static_cast<short>(c.fg), static_cast<short>(c.bg));
  }
}

void CursesTerminal::SignalBytesPrepare() const {
  std::string leave = detail::MouseOff(mouse_);
  std::string enter;
  for (const char* name : {"Se", "sgr0", "cnorm", "clear", "rmcup"}) leave += CapabilityText(name);
  // The keypad as the program set it: a shell may have switched it meanwhile.
  for (const char* name : {"smcup", "civis", "rmkx"}) enter += CapabilityText(name);
  enter += detail::MouseOn(mouse_);
  detail::SignalBytesSet(leave, enter);
}

CursesTerminal::~CursesTerminal() { Restore(); }

void CursesTerminal::Restore() {
  if (restored_) return;
  restored_ = true;
  Send(detail::MouseOff(mouse_) + CapabilityText("Se"));
  curs_set(1);
  endwin();
  detail::TerminalModesGiveBack();
  std::fflush(stdout);
  detail::SignalHandlersForget(*this);
}

void CursesTerminal::SizeCheck() {
  if (!detail::RepaintTaken()) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    resizeterm(ws.ws_row, ws.ws_col);
  }
  fullRepaint_ = true;
  // Curses' record of the terminal may be wrong now, so the next refresh clears it and draws
  // everything.
  clearok(curscr, TRUE);
  // A resume hid the cursor and reset its shape behind curses' back: make
  // curses think it hidden too, so the next Present shows it and its shape.
  curs_set(0);
  shapeSent_ = -1;
}

bool CursesTerminal::ScreenVisible() {
  SizeCheck();
  return Fits();
}

void CursesTerminal::PaintNotice() {
  erase();
  // Short enough for one row of a 40-column terminal, whatever its size.
  const std::vector<std::string> rows = WordWrap("Needs " + std::to_string(kCols) + "x" +
                                                     std::to_string(detail::RowsNeeded(given_)) + ", now " +
                                                     std::to_string(COLS) + "x" + std::to_string(LINES) + ". Ctrl+C quits.",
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
  // In the bottom right corner this reports an error although the cell is written, because the
  // cursor cannot advance; the result is ignored.
  mvadd_wch(row, col, &cc);
}

void CursesTerminal::Present(const TextScreen& cells, const CursorView& cursor) {
  if (restored_) return;
  SizeCheck();
  given_ = cells;
  if (!Fits()) {
    PaintNotice();
    return;
  }
  if (fullRepaint_) erase();
  for (int i = 0; i < kRows * kCols; ++i) {
    const int row = detail::TerminalRowOf(i / kCols + 1, LINES);
    if (row == 0 || (!fullRepaint_ && cells[i] == sent_[i])) continue;
    PutCell(row - 1, i % kCols, detail::LookOf(cells[i], traits_));
  }
  sent_ = cells;
  fullRepaint_ = false;
  const int cursorRow = detail::TerminalRowOf(cursor.row, LINES);
  if (cursor.visible && cursorRow != 0) {
    move(cursorRow - 1, cursor.col - 1);
    curs_set(1);
  } else {
    curs_set(0);
  }
  wnoutrefresh(stdscr);
  doupdate();
  const int shape = cursor.visible ? (cursor.block ? 2 : 4) : shapeSent_;
  if (shape != shapeSent_) {
    const char* ss = Capability("Ss");
    if (const char* bytes = ss != nullptr ? tiparm(ss, shape) : nullptr) Send(bytes);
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
  // Bytes read before a hang-up are returned first; the signal waits for a call that finds none.
  if (bytes.empty() && (p.revents & (POLLHUP | POLLERR))) {
    // The terminal has gone: end as on a hang-up.
    raise(SIGHUP);
  }
  return bytes;
}

void CursesTerminal::WaitInput(int timeoutMs) {
  const int wake = detail::RepaintWakeFd();
  pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
  // A negative timeout would make poll wait for ever, so it counts as 0. The second descriptor
  // lets a repaint end the wait, and is left out when it is negative.
  poll(p, wake >= 0 ? 2 : 1, timeoutMs < 0 ? 0 : timeoutMs);
}

void CursesTerminal::Bell() {
  if (!restored_) beep();
}

// The locale must be set before Open, where curses starts and the character set is read. The
// caller owns the result and must keep it alive while it is attached. Only a TerminalError becomes
// a message; other exceptions pass through.
std::unique_ptr<Terminal> CursesTerminalOpen(const char* program) {
  std::setlocale(LC_ALL, "");
  try {
    std::unique_ptr<Terminal> terminal = CursesTerminal::Open();
    AttachTerminal(*terminal);
    return terminal;
  } catch (const TerminalError& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());
    return nullptr;
  }
}

}  // namespace screen
