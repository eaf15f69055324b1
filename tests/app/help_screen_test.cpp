#include <gtest/gtest.h>

#include "app/internal/app_state.h"
#include "app/internal/help_screen.h"
#include "common/vocabulary.h"
#include "tests/app/scripted_screen.h"

namespace app {
namespace {

std::string Padded(std::string text) {
  text.resize(65, ' ');
  return text;
}

class Help : public ScriptedScreen {
 protected:
  // A line of the help window's interior (rows 4-21, columns 8-72) on a page.
  std::string Line(std::size_t page, int interiorRow) const { return Seen(page, 3 + interiorRow, 8, 65); }
};

TEST_F(Help, ThreePagesWordForWordThenTheScreenComesBack) {
  detail::S().parameters.MakeBackups = common::kTrue;
  Script({"a", "b", "c"});
  ShowHelp();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(screen::Cells(), desktop);

  EXPECT_EQ(Seen(0, 3, 31, 17), "\xC4\xC4  Help-screen \xC4");
  EXPECT_EQ(SeenAttr(0, 5, 8), 0x70);
  EXPECT_EQ(Line(0, 1), Padded(" This program is a considerate time-saver for programmers"));
  EXPECT_EQ(Line(0, 6), Padded(" usage:  Enter a unquoted search string in the top entry field."));
  EXPECT_EQ(Line(0, 13), Padded(" contain wildcards (e.g. C:\\*.TXT)"));
  EXPECT_EQ(Line(0, 16), Padded(" 79 characters although less space is visualised."));
  EXPECT_EQ(Line(0, 17), Padded(""));

  // Page 2 is printed from row 2 and scrolled up by one at its end.
  EXPECT_EQ(Line(1, 1), Padded(" When the actual search is started, Wisselmax searches for"));
  EXPECT_EQ(Line(1, 6), Padded(" the existance of the search-string. If found it will be replaced"));
  EXPECT_EQ(Line(1, 17), Padded(" by Wisselmax."));
  EXPECT_EQ(Line(1, 18), Padded(""));

  EXPECT_EQ(Line(2, 1), Padded(""));
  EXPECT_EQ(Line(2, 2), Padded(" Once you have learned to depend on Wisselmax, you may find"));
  EXPECT_EQ(Line(2, 6), Padded(" You currently started Wisselmax WITHOUT the /N parameter."));
  EXPECT_EQ(Line(2, 10), Padded(" have a backup file."));
}

TEST_F(Help, WithSlashNPageThreeSaysWithAndEachPageTakesOneKey) {
  detail::S().parameters.MakeBackups = common::kFalse;
  Script({"\x1bOP", "\x1b[A", "xy"});
  ts.terminal.PushKeys("\x1b[<0;10;10M\x1b[<0;10;10m");  // clicks turn no page
  ShowHelp();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(screen::KeyRead(), "y");  // the fourth key is left for the dialog
  EXPECT_EQ(Line(2, 6), Padded(" You currently started Wisselmax WITH the /N parameter."));
  detail::S().parameters.MakeBackups = common::kTrue;
}

}  // namespace
}  // namespace app
