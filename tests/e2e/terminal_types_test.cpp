// The program under each terminal type a user has, as its terminfo entry
// describes it: each key, sent as the entry declares it, acts as the
// dialog says; where the entry declares mouse reports they are switched
// on before the first key, in the entry's protocol, and a click on OK
// runs; elsewhere nothing of the mouse is sent; the colours are those the
// entry has. One start of the program per type.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

// term.h names a "struct screen", the screen module's namespace here.
#define screen curses_screen
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#undef screen
#undef lines
#undef columns

#include "tests/e2e/terminal_harness.h"

namespace {

using e2e::CursorShape;
using e2e::TerminalHarness;

enum class Mouse { kNone, kX10, kSgr };

struct TerminalType {
  const char* term;
  Mouse mouse;  // the reports its entry declares
  int colours;  // as its entry says; 0 for none
};

void PrintTo(const TerminalType& t, std::ostream* out) { *out << t.term; }

// What the entries of ncurses-base and ncurses-term declare. A type whose
// entry is not installed is skipped.
const TerminalType kTypes[] = {
    {"xterm", Mouse::kSgr, 8},
    {"xterm-256color", Mouse::kSgr, 256},
    {"tmux-256color", Mouse::kX10, 256},
    {"screen", Mouse::kX10, 8},
    {"screen-256color", Mouse::kX10, 256},
    {"rxvt-unicode", Mouse::kX10, 88},
    {"rxvt-unicode-256color", Mouse::kX10, 256},
    {"putty", Mouse::kSgr, 8},
    {"putty-256color", Mouse::kSgr, 256},
    {"linux", Mouse::kX10, 8},
    {"konsole", Mouse::kSgr, 8},
    {"gnome", Mouse::kX10, 8},
    {"alacritty", Mouse::kSgr, 256},
    {"kitty", Mouse::kSgr, 256},
    {"foot", Mouse::kSgr, 256},
    {"st-256color", Mouse::kX10, 256},
    {"vt220", Mouse::kNone, 0},
};

// The entry as terminfo holds it: its string capabilities and colours.
struct Entry {
  std::map<std::string, std::string> strings;
  int colours = 0;
  // The key's sequence as the entry declares it, or else as xterm sends it.
  std::string Key(const std::string& name, const std::string& xterm) const {
    const auto found = strings.find(name);
    return found != strings.end() ? found->second : xterm;
  }
  bool Has(const std::string& name) const { return strings.count(name) != 0; }
};

std::optional<Entry> EntryOf(const char* term) {
  const int null = open("/dev/null", O_WRONLY);
  int error = 0;
  const bool found = setupterm(term, null, &error) == OK;
  close(null);
  if (!found) return std::nullopt;
  Entry entry;
  for (const char* name : {"kmous", "XM", "Ss", "kf1", "kpp", "knp", "kcbt", "khome", "kend", "kdch1", "kich1", "kcub1",
                           "kcuf1", "kcuu1", "kcud1", "kent", "kbs", "kEND5"}) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) entry.strings[name] = value;
  }
  entry.colours = std::max(0, tigetnum(const_cast<char*>("colors")));
  del_curterm(cur_term);
  return entry;
}

bool Holds(const std::string& output, const char* bytes) { return output.find(bytes) != std::string::npos; }

class TerminalTypes : public ::testing::TestWithParam<TerminalType> {};

TEST_P(TerminalTypes, KeysMouseAndColoursAsTheEntryDeclares) {
  const TerminalType& type = GetParam();
  const std::optional<Entry> entry = EntryOf(type.term);
  if (!entry) GTEST_SKIP() << "no terminfo entry for " << type.term;
  // The table says what the entry declares.
  const std::string kmous = entry->Key("kmous", "");
  const bool sgr = kmous == "\x1b[<" || entry->Key("XM", "").find("1006") != std::string::npos;
  const Mouse declared = !entry->Has("kmous") ? Mouse::kNone : sgr ? Mouse::kSgr : Mouse::kX10;
  ASSERT_EQ(declared, type.mouse) << "kmous " << testing::PrintToString(kmous);
  ASSERT_EQ(entry->colours, type.colours);
  const bool shapes = entry->Has("Ss");  // the cursor's shape

  e2e::TempDir dir;
  e2e::HarnessOptions options;
  options.cwd = dir.path();
  options.term = type.term;
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :")) << h.Screen();

  // Before the first key: the mouse switched on in the entry's protocol,
  // or nothing of it at all; the title in the colours the entry has.
  const std::string before = h.Output();
  EXPECT_EQ(Holds(before, "\x1b[?1000h") && Holds(before, "\x1b[?1002h"), type.mouse != Mouse::kNone);
  EXPECT_EQ(Holds(before, "\x1b[?1006h"), type.mouse == Mouse::kSgr);
  EXPECT_EQ(h.MouseMode() != 0, type.mouse != Mouse::kNone);
  const e2e::CellLook title = h.Look(1, 1);  // bright white on cyan
  const e2e::CellLook shown = type.colours >= 16 ? e2e::CellLook{15, 3, false, false}
                              : type.colours == 8 ? e2e::CellLook{7, 3, true, false}
                                                  : e2e::CellLook{title.fg, title.bg, title.bold, true};
  EXPECT_EQ(title, shown);

  // Help: F1 opens it, and each key turns one page, Shift+Tab the last.
  h.Send(entry->Key("kf1", "\x1bOP"));
  ASSERT_TRUE(h.WaitForScreenText("considerate time-saver")) << h.Screen();
  h.Send(entry->Key("kpp", "\x1b[5~"));
  ASSERT_TRUE(h.WaitForScreenText("When the actual search is started")) << h.Screen();
  h.Send(entry->Key("knp", "\x1b[6~"));
  ASSERT_TRUE(h.WaitForScreenText("extraneous .BAK files")) << h.Screen();
  const std::string backTab = entry->Key("kcbt", "\x1b[Z");
  h.Send(backTab);
  ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find("Help-screen") == std::string::npos; })) << h.Screen();

  // The search field: Shift+Tab changes nothing; then the editing keys.
  const std::string backspace = entry->Key("kbs", "\x7f");
  h.Send(backTab + "abcd");
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :abcd")) << h.Screen();
  if (shapes) {
    EXPECT_EQ(h.Shape(), CursorShape::kUnderline);
  }
  h.Send(entry->Key("khome", "\x1b[H") + entry->Key("kdch1", "\x1b[3~") + entry->Key("kend", "\x1b[F") + backspace);
  ASSERT_TRUE(h.WaitForText(8, 34, "bc  ")) << h.Screen();
  h.Send(entry->Key("kcub1", "\x1b[D") + entry->Key("kich1", "\x1b[2~") + "X");
  ASSERT_TRUE(h.WaitForText(8, 34, "bXc ")) << h.Screen();
  if (shapes) {
    EXPECT_EQ(h.Shape(), CursorShape::kBlock);
  }
  // Backspace in its other form, then Ctrl+End before the last letter.
  h.Send(entry->Key("kcuf1", "\x1b[C") + (backspace == "\x7f" ? "\x08" : "\x7f") + entry->Key("kcub1", "\x1b[D") +
         entry->Key("kEND5", "\x1b[1;5F"));
  ASSERT_TRUE(h.WaitFor([&] { return h.Text(8, 34, 4) == "b   " && h.CursorCell() == std::pair{8, 35}; }))
      << h.Screen();
  EXPECT_TRUE(h.CursorVisible());

  // Enter and Down go on to the next field, Up back.
  h.Send("\r");
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorCell().first == 10; })) << h.Screen();
  h.Send(entry->Key("kcuu1", "\x1b[A"));
  ASSERT_TRUE(h.WaitFor([&] { return h.CursorCell().first == 8; })) << h.Screen();
  h.Send(entry->Key("kcud1", "\x1b[B") + "z" + entry->Key("kent", "\r") + "Q:x");
  ASSERT_TRUE(h.WaitForText(12, 20, "Files        :Q:x")) << h.Screen();

  // OK, clicked where the mouse reports, else by Enter: the drive is checked.
  if (type.mouse != Mouse::kNone) {
    h.Click(18, 34);
  } else {
    h.Send("\r\r");
  }
  ASSERT_TRUE(h.WaitForScreenText("Invalid Drive specification..")) << h.Screen();
  h.Send("\r");
  ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find("Invalid Drive") == std::string::npos; })) << h.Screen();

  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
  EXPECT_EQ(h.MouseMode(), 0);
  EXPECT_TRUE(h.CursorVisible());
  EXPECT_FALSE(h.AltScreen());
  EXPECT_TRUE(h.TerminalModesRestored());
  if (type.mouse == Mouse::kNone) {
    for (const char* mode : {"\x1b[?9h", "\x1b[?1000", "\x1b[?1002", "\x1b[?1003", "\x1b[?1006"}) {
      EXPECT_FALSE(Holds(h.Output(), mode)) << testing::PrintToString(std::string(mode));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Entries, TerminalTypes, ::testing::ValuesIn(kTypes), [](const auto& info) {
  std::string name = info.param.term;
  for (char& c : name) {
    if (c == '-') c = '_';
  }
  return name;
});

}  // namespace
