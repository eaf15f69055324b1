#include <gtest/gtest.h>

#include "app/help_screen.h"
#include "app/run_parameters.h"
#include "screen/keyboard.h"
#include "screen/memory_terminal.h"
#include "window/window.h"

namespace app {
namespace {

// Interior rows 4-21, columns 8-72 of the help window.
std::string Line(const screen::MemoryTerminal& t, int interiorRow) { return t.Text(3 + interiorRow, 8, 65); }

std::string Padded(std::string text) {
  text.resize(65, ' ');
  return text;
}

class Help : public ::testing::Test {
 protected:
  Help() {
    window::WindowSystemInit();
    screen::PrintAt(1, 1, std::string(2000, '.'), 0x17);
    before = screen::Cells();
  }
  // Runs the help, looking at each page as it waits for its key.
  std::vector<screen::TextScreen> Pages(std::vector<std::string> keys) {
    std::vector<screen::TextScreen> pages;
    ts.terminal.onIdle = [&] {
      if (keys.empty()) throw screen::ScriptExhausted{};
      pages.push_back(screen::Cells());
      ts.terminal.PushKeys(keys.front());
      keys.erase(keys.begin());
    };
    ShowHelp();
    return pages;
  }
  screen::TestScreen ts;
  screen::TextScreen before;
};

TEST_F(Help, ThreePagesWordForWordThenTheScreenComesBack) {
  Parameters().MakeBackups = screen::kTrue;
  const auto pages = Pages({"a", "b", "c"});
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(screen::Cells(), before);

  screen::Cells() = pages[0];
  EXPECT_EQ(ts.terminal.Text(3, 31, 17), "\xC4\xC4  Help-screen \xC4");
  EXPECT_EQ(ts.terminal.Attr(5, 8), 0x70);
  EXPECT_EQ(Line(ts.terminal, 1), Padded(" This program is a considerate time-saver for programmers"));
  EXPECT_EQ(Line(ts.terminal, 6), Padded(" usage:  Enter a unquoted search string in the top entry field."));
  EXPECT_EQ(Line(ts.terminal, 13), Padded(" contain wildcards (e.g. C:\\*.TXT)"));
  EXPECT_EQ(Line(ts.terminal, 16), Padded(" 79 characters although less space is visualised."));
  EXPECT_EQ(Line(ts.terminal, 17), Padded(""));

  screen::Cells() = pages[1];  // printed from row 2, scrolled up by one at the end
  EXPECT_EQ(Line(ts.terminal, 1), Padded(" When the actual search is started, Wisselmax searches for"));
  EXPECT_EQ(Line(ts.terminal, 6), Padded(" the existance of the search-string. If found it will be replaced"));
  EXPECT_EQ(Line(ts.terminal, 17), Padded(" by Wisselmax."));
  EXPECT_EQ(Line(ts.terminal, 18), Padded(""));

  screen::Cells() = pages[2];
  EXPECT_EQ(Line(ts.terminal, 1), Padded(""));
  EXPECT_EQ(Line(ts.terminal, 2), Padded(" Once you have learned to depend on Wisselmax, you may find"));
  EXPECT_EQ(Line(ts.terminal, 6), Padded(" You currently started Wisselmax WITHOUT the /N parameter."));
  EXPECT_EQ(Line(ts.terminal, 10), Padded(" have a backup file."));
}

TEST_F(Help, WithSlashNPageThreeSaysWithAndEachPageTakesOneKey) {
  Parameters().MakeBackups = screen::kFalse;
  ts.terminal.PushKeys("\x1b[<0;10;10M\x1b[<0;10;10m");  // clicks turn no page
  const auto pages = Pages({"\x1bOP", "\x1b[A", "xy"});
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(screen::KeyRead(), "y");  // the fourth key is left for the dialog
  screen::Cells() = pages[2];
  EXPECT_EQ(Line(ts.terminal, 6), Padded(" You currently started Wisselmax WITH the /N parameter."));
  Parameters().MakeBackups = screen::kTrue;
}

}  // namespace
}  // namespace app
