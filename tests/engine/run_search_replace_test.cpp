#include <gtest/gtest.h>

#include <cstdio>

#include "common/vocabulary.h"
#include "engine/run_search_replace.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/screen_text.h"
#include "tests/support/test_screen.h"
#include "window/window.h"

namespace engine {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class Run : public ::testing::Test {
 protected:
  Run() {
    window::WindowSystemInit();
    // The report waits for one key; keep the screen as it stood then.
    ts.terminal.onIdle = [this] {
      if (report) throw screen::ScriptExhausted{};
      report = screen::Cells();
      ts.terminal.PushKeys("k");
    };
  }
  std::string Text(int row, int col, int length) const { return screen::CellsText(*report, row, col, length); }
  int Attr(int row, int col) const { return screen::CellsAttr(*report, row, col); }
  TempDir dir;
  screen::TestScreen ts;
  std::optional<screen::TextScreen> report;
};

TEST_F(Run, StatusTextsStayBesideTheirNamesWhenTheListScrolls) {
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    WriteFile(dir.Path(name), i % 2 ? "abc\r\n" : "none\r\n");
  }
  RunSearchReplace("abc", "x", "*.TXT", 20, common::kFalse);
  ASSERT_TRUE(report);
  // 22 lines in a window of 14, each line moving the cursor on: the list
  // scrolled by nine, F10 stands on top and the last row is empty.
  for (int i = 10; i <= 20; ++i) {
    const int row = 5 + (i - 10);
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    EXPECT_EQ(Text(row, 17, 7), name);
    if (i % 2) {
      EXPECT_EQ(Text(row, 28, 1), "\xFB") << name;
      EXPECT_EQ(Attr(row, 28), 0x7F);
    } else {
      EXPECT_EQ(Text(row, 28, 9), "No hits..") << name;
      EXPECT_EQ(Attr(row, 28), 0x7E);
    }
  }
  EXPECT_EQ(Text(16, 17, 28), "        Number of Hits :  10");
  EXPECT_EQ(Text(17, 17, 30), "         *** Press any key ***");
  EXPECT_EQ(Text(18, 17, 47), std::string(47, ' '));
  EXPECT_EQ(ReadFile(dir.Path("F01.TXT")), "x\r\n");
  EXPECT_EQ(window::Windows().StackCount, 0);  // closed after the key
}

TEST_F(Run, SkippedNamesTheWorkFileAndAShortSnapshot) {
  WriteFile(dir.Path("A.TXT"), "abc");
  WriteFile(dir.Path("B.EXE"), "abc");
  WriteFile(dir.Path("C.BAK"), "abc");
  WriteFile(dir.Path("REDCOM"), "abc");
  WriteFile(dir.Path("TEMP.$$$"), "abc");
  // More turns counted than names found: the run ends with the names.
  RunSearchReplace("abc", "", "*.*", 9, common::kTrue);
  ASSERT_TRUE(report);
  EXPECT_EQ(Text(5, 17, 5), "A.TXT");
  EXPECT_EQ(Text(6, 26, 21), "Not ASCII, skipped...");
  EXPECT_EQ(Text(7, 26, 24), "Back-Up file, skipped...");
  EXPECT_EQ(Attr(7, 26), 0x7C);
  EXPECT_EQ(Text(8, 17, 6), "REDCOM");
  EXPECT_EQ(Text(8, 27, 21), "Not ASCII, skipped...");
  EXPECT_EQ(Text(9, 17, 27), "        Number of Hits :  1");  // TEMP.$$$ was never listed
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "\r\n");
  EXPECT_EQ(ReadFile(dir.Path("A.BAK")), "abc");
}

}  // namespace
}  // namespace engine
