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

// Each page on its own rows: page 1 from the first, pages 2 and 3 from
// the second, page 2 scrolled up by one when its last line passes the
// bottom. Every line keeps its one-blank margin and stays inside the
// frame, and the screen under the window comes back.
TEST_F(Help, ThreePagesOnTheirRowsThenTheScreenComesBack) {
  detail::S().parameters.MakeBackups = common::kTrue;
  Script({"a", "b", "c"});
  ShowHelp();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(screen::Cells(), desktop);
  EXPECT_EQ(Seen(0, 3, 31, 17), "\xC4\xC4  Help-screen \xC4");
  EXPECT_EQ(SeenAttr(0, 3, 34), 0x7F);
  EXPECT_EQ(SeenAttr(0, 5, 8), 0x70);

  struct Page {
    const char* opening;  // the page's first words, on its first row
    int firstRow, lastRow;
  };
  const Page pages[] = {{" This program is", 1, 16}, {" When the actual search", 1, 17}, {" Once you have", 2, 10}};
  for (std::size_t page = 0; page < 3; ++page) {
    const Page& p = pages[page];
    const std::string opening = p.opening;
    EXPECT_EQ(Line(page, p.firstRow).substr(0, opening.size()), opening) << "page " << page + 1;
    EXPECT_NE(Line(page, p.lastRow), Padded("")) << "page " << page + 1;
    for (int row = 1; row <= 18; ++row) {
      if (row < p.firstRow || row > p.lastRow) {
        EXPECT_EQ(Line(page, row), Padded("")) << "page " << page + 1 << " row " << row;
      }
      EXPECT_EQ(Seen(page, 3 + row, 8, 1), " ") << "the margin, page " << page + 1 << " row " << row;
      EXPECT_EQ(Seen(page, 3 + row, 73, 1), "\xB3") << "the frame, page " << page + 1 << " row " << row;
    }
  }
  EXPECT_EQ(Line(2, 6), Padded(" You currently started Wisselmax WITHOUT the /N parameter."));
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
