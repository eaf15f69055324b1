#include <unistd.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "tests/e2e/terminal_harness.h"

namespace {

using e2e::HarnessOptions;
using e2e::TempDir;
using e2e::TerminalHarness;

constexpr const char* kCheckMark = "\xe2\x88\x9a";  // CP437 FBh

HarnessOptions In(const TempDir& dir) {
  HarnessOptions o;
  o.cwd = dir.path();
  return o;
}

// Waits for the dialog, then types the three texts and runs.
void TypeAndRun(TerminalHarness& h, const std::string& search, const std::string& replace, const std::string& mask) {
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
  h.Send(search + "\r");
  h.Send(replace + "\r");
  if (replace.empty()) {
    ASSERT_TRUE(h.WaitForScreenText("You wish to delete search string?"));
    h.Send("\r");
    ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find("You wish") == std::string::npos; }));
  }
  h.Send(mask + "\r\r");
}

TEST(AppEndToEnd, TheWholeRoad) {
  TempDir dir;
  dir.Write("A.TXT", "abc one\r\nline two ABC\r\n");
  dir.Write("B.EXE", "MZ abc");
  dir.Write("C.BAK", "abc old backup");
  dir.Write("D.TXT", "nothing here\r\n");
  TerminalHarness h({WISSELMAX_BIN}, In(dir));
  TypeAndRun(h, "abc", "", "*.*");
  ASSERT_TRUE(h.WaitForText(10, 17, "         *** Press any key ***", 15000)) << h.Screen();

  EXPECT_EQ(h.Text(4, 31, 18), "\xe2\x94\x80 Search/Replace \xe2\x94\x80");
  struct Line {
    int row;
    const char* name;
    std::string status;
    int attr;
  };
  const Line lines[] = {{5, "A.TXT", kCheckMark, 0x7F},
                        {6, "B.EXE", "Not ASCII, skipped...", 0x7C},
                        {7, "C.BAK", "Back-Up file, skipped...", 0x7C},
                        {8, "D.TXT", "No hits..", 0x7E}};
  for (const Line& l : lines) {
    EXPECT_EQ(h.Text(l.row, 17, 5), l.name);
    EXPECT_EQ(h.Text(l.row, 26, static_cast<int>(l.status.size()) - (l.status == kCheckMark ? 2 : 0)), l.status);
    EXPECT_EQ(h.Attr(l.row, 26), l.attr) << l.name;
    EXPECT_EQ(h.Attr(l.row, 17), 0x70);
  }
  EXPECT_EQ(h.Text(9, 17, 27), "        Number of Hits :  2");

  EXPECT_EQ(dir.Read("A.TXT"), " one\r\nline two \r\n");
  EXPECT_EQ(dir.Read("A.BAK"), "abc one\r\nline two ABC\r\n");
  EXPECT_EQ(dir.Read("B.EXE"), "MZ abc");
  EXPECT_EQ(dir.Read("C.BAK"), "abc old backup");
  EXPECT_EQ(dir.Read("D.TXT"), "nothing here\r\n");
  EXPECT_FALSE(dir.Exists("D.BAK"));
  EXPECT_FALSE(dir.Exists("TEMP.$$$"));

  h.Send("q");  // the key that closes the report goes nowhere else
  ASSERT_TRUE(h.WaitForText(12, 20, "Files        :*.* "));
  EXPECT_EQ(h.Text(8, 20, 18), "Search for   :abc ");
  EXPECT_EQ(h.Text(10, 20, 15), "Replace in   : ");
  EXPECT_EQ(h.Text(12, 20, 18), "Files        :*.* ");
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
  EXPECT_FALSE(h.AltScreen());
  EXPECT_TRUE(h.TerminalModesRestored());
}

TEST(AppEndToEnd, ALocaleWithoutTheGlyphsShowsLookAlikes) {
  TempDir dir;
  dir.Write("A.TXT", "abc\r\n");
  HarnessOptions options = In(dir);
  options.env = {"LC_ALL=C"};
  TerminalHarness h({WISSELMAX_BIN}, options);
  TypeAndRun(h, "abc", "x", "*.TXT");
  ASSERT_TRUE(h.WaitForScreenText("*** Press any key ***", 10000)) << h.Screen();
  EXPECT_EQ(h.Text(5, 17, 10), "A.TXT    v");
  EXPECT_EQ(h.Text(4, 31, 1), "\xe2\x94\x80");  // frames still come from the line-drawing set
  EXPECT_EQ(dir.Read("A.TXT"), "x\r\n");
}

// What an 8-colour terminal is sent for a DOS attribute: the dark colour,
// and bold for the bright half of a foreground.
e2e::CellLook OnEightColours(int attr) { return {attr & 7, (attr >> 4) & 7, (attr & 8) != 0}; }

// A character shows its colours and bold; a blank only its background, and
// terminals differ in what an erased cell keeps of the rest (libvterm 0.3.3
// drops bold there, as xterm does).
void ExpectShown(const TerminalHarness& h, int row, int col, int attr, const std::string& what) {
  const e2e::CellLook look = h.Look(row, col);
  if (h.Text(row, col, 1) == " ") {
    EXPECT_EQ(look.bg, (attr >> 4) & 7) << what << " (a blank), row " << row << ", column " << col;
  } else {
    EXPECT_EQ(look, OnEightColours(attr)) << what << ", row " << row << ", column " << col;
  }
}

// xterm, screen and linux have 8 colours and 64 colour pairs: bright
// white on light grey (the titles, the spinner and the check mark) must
// still be bold light grey there, not lost to a pair the terminal lacks.
TEST(AppEndToEnd, TitlesAndMarksReadOnAnEightColourTerminal) {
  TempDir dir;
  dir.Write("A.TXT", "abc\r\n");
  // A text long enough without a hit for the spinner to be seen turning:
  // a line, then a hole of 128 MB that costs no disk.
  dir.Write("B.TXT", "a line without the search word\r\n");
  ASSERT_EQ(truncate((dir.path() + "/B.TXT").c_str(), off_t{1} << 27), 0);
  HarnessOptions options = In(dir);
  options.term = "xterm";
  TerminalHarness h({WISSELMAX_BIN}, options);
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
  ExpectShown(h, 1, 1, 0x3F, "title line");
  ExpectShown(h, 25, 35, 0x3A, "backup indicator");
  ExpectShown(h, 2, 1, 0x10, "desktop");
  h.Send("\x1bOP");
  ASSERT_TRUE(h.WaitForText(4, 8, " This program is a considerate"));
  int titleCol = 1;
  while (titleCol < 70 && h.Text(3, titleCol, 11) != "Help-screen") ++titleCol;
  ASSERT_LT(titleCol, 70) << h.Screen();
  for (int col = titleCol; col < titleCol + 11; ++col) ExpectShown(h, 3, col, 0x7F, "help title");
  h.Send("abc");  // three pages, a key each
  ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find("Help-screen") == std::string::npos; }));

  TypeAndRun(h, "abc", "x", "*.TXT");
  std::optional<e2e::CellLook> spinner;
  ASSERT_TRUE(h.WaitFor([&] {
    const std::string cell = h.Text(6, 26, 1);
    if (h.Text(6, 17, 5) != "B.TXT" || (cell != "\\" && cell != "|" && cell != "/" && cell != "\u2500")) return false;
    spinner = h.Look(6, 26);
    return true;
  }, 10000)) << h.Screen();
  EXPECT_EQ(spinner, OnEightColours(0x7F)) << "spinner";
  ASSERT_TRUE(h.WaitForScreenText("*** Press any key ***", 10000)) << h.Screen();
  ASSERT_EQ(h.Text(4, 33, 14), "Search/Replace");
  for (int col = 33; col < 33 + 14; ++col) ExpectShown(h, 4, col, 0x7F, "run title");
  EXPECT_EQ(h.Text(5, 26, 1), kCheckMark);
  ExpectShown(h, 5, 26, 0x7F, "check mark");
  ExpectShown(h, 5, 17, 0x70, "file name");
  ExpectShown(h, 20, 30, 0x08, "shadow");
  EXPECT_EQ(dir.Read("A.TXT"), "x\r\n");
}

TEST(AppEndToEnd, MessagesForNoFilesAndAnInvalidDrive) {
  TempDir dir;
  dir.Write("A.TXT", "abc");
  struct Case {
    const char* mask;
    const char* message;
  };
  for (const Case c : {Case{"*.XYZ", "No files found.."}, {"Q:*.TXT", "Invalid Drive specification.."},
                       {"nowhere/*.TXT", "No files found.."}}) {
    TerminalHarness h({WISSELMAX_BIN}, In(dir));
    TypeAndRun(h, "abc", "x", c.mask);
    ASSERT_TRUE(h.WaitForScreenText(c.message)) << c.mask << "\n" << h.Screen();
    EXPECT_EQ(h.Attr(13, 30), 0x4F);  // the red box
    h.Send("\r");
    ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find(c.message) == std::string::npos; }));
    EXPECT_EQ(h.Text(12, 20, 14 + static_cast<int>(std::string(c.mask).size())), std::string("Files        :") + c.mask);
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(), 0);
  }
  EXPECT_EQ(dir.Read("A.TXT"), "abc");
}

TEST(AppEndToEnd, ClickOnOkWithARealMouse) {
  TempDir dir;
  dir.Write("A.TXT", "abc\r\n");
  TerminalHarness h({WISSELMAX_BIN}, In(dir));
  ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
  h.SendMouse(18, 34, true);
  h.SendMouse(18, 34, false);
  ASSERT_TRUE(h.WaitForScreenText("You should enter a search-string"));
  h.Send("\r");
  ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find("You should") == std::string::npos; }));
  h.Send("abc\rz\rA.TXT");  // typed and clicked at once: taken in that order
  h.SendMouse(18, 34, true);
  h.SendMouse(18, 34, false);
  ASSERT_TRUE(h.WaitForScreenText("*** Press any key ***", 10000)) << h.Screen();
  EXPECT_EQ(dir.Read("A.TXT"), "z\r\n");
  h.SendMouse(10, 10, true);  // a click does not close the report
  h.SendMouse(10, 10, false);
  h.Settle(300);
  EXPECT_NE(h.Screen().find("*** Press any key ***"), std::string::npos);
}

TEST(AppEndToEnd, HelpSaysWithOrWithoutSlashN) {
  for (const bool slashN : {false, true}) {
    // Built whole: growing a vector made of one name sends GCC 14 at -O2 into
    // a false array-bounds error on the copy of that name.
    const std::vector<std::string> argv =
        slashN ? std::vector<std::string>{WISSELMAX_BIN, "/N"} : std::vector<std::string>{WISSELMAX_BIN};
    TerminalHarness h(argv);
    ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
    h.Send("\x1bOP");
    ASSERT_TRUE(h.WaitForText(4, 8, " This program is a considerate"));
    h.Send("a");
    ASSERT_TRUE(h.WaitForText(4, 8, " When the actual search"));
    h.Send("\x1b[B");
    const std::string row6 = std::string(" You currently started Wisselmax ") + (slashN ? "WITH" : "WITHOUT") + " the /N";
    ASSERT_TRUE(h.WaitForText(9, 8, row6)) << h.Screen();
    h.Send("b");
    ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find("Help-screen") == std::string::npos; }));
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(), 0);
  }
}

TEST(AppEndToEnd, AnErrorDuringARunAsksJaOrNee) {
  TempDir dir;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "Z.TXT"}) dir.Write(name, "abc\r\n");
  TerminalHarness h({WISSELMAX_BIN}, In(dir));
  TypeAndRun(h, "abc", "x", "*.TXT");
  ASSERT_TRUE(h.WaitForText(5, 17, "A.TXT"));
  ASSERT_EQ(unlink((dir.path() + "/Z.TXT").c_str()), 0);  // gone before its turn
  ASSERT_TRUE(h.WaitForScreenText("DOS onderbreekt Wisselmax met een fout-melding :", 10000)) << h.Screen();
  EXPECT_EQ(h.Text(11, 15, 14), "File not found");
  EXPECT_EQ(h.Text(13, 15, 18), "Opnieuw proberen ?");
  EXPECT_EQ(h.Attr(11, 15), 0x4F);
  EXPECT_EQ(dir.Read("D.TXT"), "x\r\n");
  h.Send("\r");  // Ja: the dialog again, with the texts of the run
  ASSERT_TRUE(h.WaitForText(12, 20, "Files        :*.TXT"));
  EXPECT_EQ(h.Text(8, 20, 18), "Search for   :abc ");
  h.Send("\r\r\r\r");  // run again: every file is now without hits
  ASSERT_TRUE(h.WaitForScreenText("*** Press any key ***", 10000));
  h.Send(" ");
  ASSERT_TRUE(h.WaitForText(12, 20, "Files        :*.TXT"));
  dir.Write("Y.TXT", "abc\r\n");
  h.Send("\r\r\r\r");
  ASSERT_TRUE(h.WaitForText(5, 17, "A.TXT")) << h.Screen();
  ASSERT_EQ(unlink((dir.path() + "/Y.TXT").c_str()), 0);
  ASSERT_TRUE(h.WaitForScreenText("Opnieuw proberen ?", 10000));
  h.Send("\t\r");  // Nee
  EXPECT_EQ(h.WaitExit(), 0);
  EXPECT_FALSE(h.AltScreen());
  EXPECT_TRUE(h.WaitForScreenText("Programma be\xc3\xabindigd op verzoek gebruiker"));
}

TEST(AppEndToEnd, TypedTextAndNamesCrossTheLocaleBoundary) {
  TempDir dir;
  dir.Write("caf\xc3\xa9.txt", "Programma be\xc3\xabindigd.\r\n");
  TerminalHarness h({WISSELMAX_BIN}, In(dir));
  TypeAndRun(h, "BE\xc3\xabINDIGD", "gestopt", "caf\xc3\xa9.*");
  ASSERT_TRUE(h.WaitForScreenText("*** Press any key ***", 10000)) << h.Screen();
  EXPECT_EQ(h.Text(5, 17, 8), "caf\xc3\xa9.txt");
  EXPECT_EQ(h.Text(6, 17, 27), "        Number of Hits :  1");
  EXPECT_EQ(dir.Read("caf\xc3\xa9.txt"), "Programma gestopt.\r\n");
}

}  // namespace
