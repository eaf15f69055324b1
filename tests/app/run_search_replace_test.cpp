#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/internal/outcome_texts.h"
#include "app/internal/run_window.h"
#include "common/vocabulary.h"
#include "engine/commit/work_file.h"
#include "engine/file_selection.h"
#include "engine/files/run_time_error.h"
#include "engine/run_search_replace.h"
#include "tests/app/run_fixture.h"
#include "tests/engine/engine_test_support.h"

namespace app {
namespace {

using namespace engine;

using engine::testing::ReadFile;
using engine::testing::TempDir;
using engine::testing::WriteFile;

// What the engine tells, in order; the spinner and the catching up are
// counted apart, as their number depends on the reads.
class RunLog final : public RunObserver {
 public:
  void Begin() override { calls.push_back("begin"); }
  void List(const std::string& foundName) override { calls.push_back("list " + foundName); }
  void Show(const FileOutcome& outcome) override { calls.push_back("show " + OutcomeText(outcome)); }
  void ListUnopened(const std::string& folder, FolderTrouble why) override {
    calls.push_back("unopened " + folder + " " + std::string(FolderStatus(why).text));
  }
  void Pause(int ticks) override { calls.push_back("pause " + std::to_string(ticks)); }
  void Report(std::int32_t totalHits) override { calls.push_back("report " + std::to_string(totalHits)); }
  void Turn() override { ++turns; }
  void Writing() override { calls.push_back("writing"); }
  void Tick() override {}
  std::vector<std::string> calls;
  int turns = 0;
};

// The engine draws nothing itself: it gives the user three ticks before a
// file is read and six after each name, and the report at the end.
TEST_F(Run, TheObserverHearsEveryStepAndThePausesOfARun) {
  WriteFile(dir.Path("A.TXT"), "abc\r\n");
  WriteFile(dir.Path("B.EXE"), "abc");
  WriteFile(dir.Path("C.TXT"), "none\r\n");
  PaintDesktop();
  const screen::TextScreen desktop = screen::Cells();
  RunLog log;
  EXPECT_EQ(RunSearchReplace("abc", "x", "*.*", 3, common::kTrue, log), RunEnd::kReported);
  const std::vector<std::string> expected = {"begin",
                                             "list A.TXT", "pause 3", "writing", "show \xFB", "pause 6",
                                             "list B.EXE", "show Not ASCII, skipped...", "pause 6",
                                             "list C.TXT", "pause 3", "show No hits..", "pause 6",
                                             "report 1"};
  EXPECT_EQ(log.calls, expected);
  EXPECT_GE(log.turns, 2);
  EXPECT_EQ(DifferenceFrom(desktop), "");
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "x\r\n");
}

TEST_F(Run, StatusTextsStayBesideTheirNamesWhenTheListScrolls) {
  for (int i = 1; i <= 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    WriteFile(dir.Path(name), i % 2 ? "abc\r\n" : "none\r\n");
  }
  RunDrawn("abc", "x", "*.TXT", 20, common::kFalse);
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
  RunDrawn("abc", "", "*.*", 9, common::kTrue);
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

TEST_F(Run, ANameThatPassesButWhoseContentIsBinaryIsSkipped) {
  using namespace std::literals;
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR abc\r\n"s;
  WriteFile(dir.Path("A.PNG"), png);
  WriteFile(dir.Path("B.TXT"), "abc");
  engine::testing::AgeFile(dir.Path("A.PNG"));
  RunDrawn("abc", "x", "*.*", 2, common::kFalse);
  ASSERT_TRUE(report);
  EXPECT_EQ(Text(5, 26, 21), "Not ASCII, skipped...");
  EXPECT_EQ(Attr(5, 26), 0x7C);
  EXPECT_EQ(Text(6, 26, 1), "\xFB");
  EXPECT_EQ(Text(7, 17, 27), "        Number of Hits :  1");
  EXPECT_EQ(ReadFile(dir.Path("A.PNG")), png);
  EXPECT_EQ(engine::testing::StatOf(dir.Path("A.PNG")).st_mtim.tv_sec, 1'000'000'000);
  EXPECT_EQ(ReadFile(dir.Path("B.TXT")), "x\r\n");
}

TEST_F(Run, AReportOfNoHitsLeavesTheSignBlank) {
  WriteFile(dir.Path("A.TXT"), "nothing here\r\n");
  EXPECT_EQ(RunDrawn("abc", "x", "*.*", 1, common::kTrue), RunEnd::kReported);
  ASSERT_TRUE(report);
  EXPECT_EQ(Text(6, 17, 47), "        Number of Hits :  0" + std::string(20, ' '));
}

TEST_F(Run, LongNamesGiveWayToTheirStatusesAndTheDesktopStaysAsItWas) {
  const std::string longName = std::string(43, 'k') + ".exe";
  WriteFile(dir.Path(longName), "abc");
  WriteFile(dir.Path("quarterly-report-draft-old.bak"), "abc");
  PaintDesktop();
  const screen::TextScreen desktop = screen::Cells();
  EXPECT_EQ(RunDrawn("abc", "x", "*", 2, common::kTrue), RunEnd::kReported);
  ASSERT_TRUE(report);
  // Each status ends on the frame line, the names cut before it.
  EXPECT_EQ(Text(5, 17, 48), std::string(22, 'k') + "\xAF    Not ASCII, skipped...");
  EXPECT_EQ(Text(6, 17, 48), "quarterly-report-dr\xAF    Back-Up file, skipped...");
  EXPECT_EQ(Attr(6, 64), 0x7C);
  for (const int row : {5, 6}) {
    EXPECT_EQ((*report)[(row - 1) * 80 + 64].ch, desktop[(row - 1) * 80 + 64].ch) << "nothing past column 64";
  }
  EXPECT_EQ(DifferenceFrom(desktop), "") << "after the report's key";
}

TEST_F(Run, AnotherRunInTheFolderLeavesEverythingAlone) {
  WriteFile(dir.Path("A.TXT"), "abc");
  WorkFile other;
  ASSERT_TRUE(other.Take());
  PaintDesktop();
  const screen::TextScreen desktop = screen::Cells();
  EXPECT_EQ(RunDrawn("abc", "x", "*.*", 1, common::kTrue), RunEnd::kFolderBusy);
  EXPECT_FALSE(report) << "no report waited for a key";
  EXPECT_EQ(DifferenceFrom(desktop), "");
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "abc");
  EXPECT_FALSE(engine::testing::Exists(dir.Path("A.BAK")));
}

TEST_F(Run, FilesTheRunMakesAreNotWalked) {
  WriteFile(dir.Path("README"), "abc\r\n");  // its backup README.BAK sorts after it
  RunDrawn("abc", "x", "*", 5, common::kTrue);
  ASSERT_TRUE(report);
  EXPECT_EQ(Text(6, 17, 27), "        Number of Hits :  1");
  EXPECT_EQ(ReadFile(dir.Path("README.BAK")), "abc\r\n");
}

TEST_F(Run, AStatusStandsBesideTheNameAsItIsShown) {
  WriteFile(dir.Path("\xC3\xA9.txt"), "abc");  // "é.txt": five characters on screen, six bytes
  RunDrawn("abc", "x", "*.*", 1, common::kTrue);
  ASSERT_TRUE(report);
  EXPECT_EQ(Text(5, 17, 11), "\x82.txt    \xFB ");
}

// The content test and the processing share one open of the file: when it
// fails, the content test hands the file on and the run goes to the error
// trap.
TEST_F(Run, AFileThatCannotBeOpenedStillReachesTheErrorTrap) {
  WriteFile(dir.Path("A.TXT"), "abc");
  engine::testing::FailureScope failures;
  failures.Fail(sys::Call::Open, "A.TXT", EACCES, 1);
  try {
    RunDrawn("abc", "x", "*.*", 1, common::kFalse);
    ADD_FAILURE() << "the run went on";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), common::error::kAccess);
  }
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "abc");
}

// Over a tree, every file is handled in its own folder, where its backup
// goes, and listed by its path below the mask's folder; a folder that
// cannot be opened takes one line; the work file stays in the current
// directory.
TEST_F(Run, ATreeRunHandlesEachFileInItsOwnFolder) {
  for (const char* folder : {"docs", "docs/letters", "docs/letters/2024", "docs/.git", "docs/locked", "docs/notes"}) {
    ASSERT_EQ(mkdir(dir.Path(folder).c_str(), 0755), 0) << folder;
  }
  WriteFile(dir.Path("docs/A.TXT"), "abc\r\n");
  WriteFile(dir.Path("docs/B.EXE"), "abc");
  WriteFile(dir.Path("docs/letters/OLD.BAK"), "abc");
  WriteFile(dir.Path("docs/letters/2024/JAN.TXT"), "one abc\r\ntwo ABC\r\n");
  WriteFile(dir.Path("docs/.git/C.TXT"), "abc\r\n");
  WriteFile(dir.Path("docs/locked/D.TXT"), "abc\r\n");
  WriteFile(dir.Path("docs/notes/N.TXT"), "none\r\n");
  const std::int32_t count = CountMatchingFiles("docs/*.*", Reach::kTree);
  EXPECT_EQ(count, 6);
  engine::testing::FailureScope failures;
  failures.Fail(sys::Call::Open, "docs/locked", EACCES);
  RunLog log;
  EXPECT_EQ(RunSearchReplace("abc", "x", "docs/*.*", count, common::kTrue, log, Reach::kTree), RunEnd::kReported);
  const std::vector<std::string> expected = {"begin",
                                             "list A.TXT", "pause 3", "writing", "show \xFB", "pause 6",
                                             "list B.EXE", "show Not ASCII, skipped...", "pause 6",
                                             "list letters/OLD.BAK", "show Back-Up file, skipped...", "pause 6",
                                             "list letters/2024/JAN.TXT", "pause 3", "writing", "show \xFB", "pause 6",
                                             "unopened locked/ No access, skipped..", "pause 6",
                                             "list notes/N.TXT", "pause 3", "show No hits..", "pause 6",
                                             "report 3"};
  EXPECT_EQ(log.calls, expected);
  EXPECT_EQ(ReadFile(dir.Path("docs/letters/2024/JAN.TXT")), "one x\r\ntwo x\r\n");
  EXPECT_EQ(ReadFile(dir.Path("docs/letters/2024/JAN.BAK")), "one abc\r\ntwo ABC\r\n");
  EXPECT_EQ(ReadFile(dir.Path("docs/A.BAK")), "abc\r\n");
  EXPECT_EQ(ReadFile(dir.Path("docs/.git/C.TXT")), "abc\r\n");
  EXPECT_EQ(ReadFile(dir.Path("docs/locked/D.TXT")), "abc\r\n");
  EXPECT_FALSE(engine::testing::Exists(dir.Path("docs/letters/2024/TEMP.$$$")));
  EXPECT_FALSE(engine::testing::Exists(dir.Path("TEMP.$$$")));
}

// The count taken before the run bounds the files of the whole walk: with
// more found than counted, the last ones wait for the next run, while a
// folder that cannot be entered is still named. Another run's work file
// in a folder of the tree is passed over, and takes its turn.
TEST_F(Run, TheCountBoundsTheFilesOfEveryFolder) {
  for (const char* folder : {"a", "b", "c"}) ASSERT_EQ(mkdir(dir.Path(folder).c_str(), 0755), 0);
  WriteFile(dir.Path("a/A.TXT"), "abc\r\n");
  WriteFile(dir.Path("a/TEMP.$$$"), "abc\r\n");
  WriteFile(dir.Path("b/B.TXT"), "abc\r\n");
  WriteFile(dir.Path("b/C.TXT"), "abc\r\n");
  engine::testing::FailureScope failures;
  failures.Fail(sys::Call::Open, "c", EMFILE);
  RunLog log;
  RunSearchReplace("abc", "x", "*.*", 3, common::kFalse, log, Reach::kTree);
  const std::vector<std::string> listed = {"list a/A.TXT", "list b/B.TXT", "unopened c/ Too many open files, skipped.."};
  std::vector<std::string> seen;
  for (const std::string& call : log.calls) {
    if (call.starts_with("list ") || call.starts_with("unopened ")) seen.push_back(call);
  }
  EXPECT_EQ(seen, listed);
  EXPECT_EQ(log.calls.back(), "report 2");
  EXPECT_EQ(ReadFile(dir.Path("a/TEMP.$$$")), "abc\r\n");
  EXPECT_EQ(ReadFile(dir.Path("b/C.TXT")), "abc\r\n");
}

// Where the current directory lies in the tree, the walk meets the run's
// own work file, made after the count: it takes no file's turn.
TEST_F(Run, TheRunsOwnWorkFileInTheTreeTakesNoTurn) {
  for (const char* folder : {"here", "z"}) ASSERT_EQ(mkdir(dir.Path(folder).c_str(), 0755), 0);
  WriteFile(dir.Path("A.TXT"), "abc\r\n");
  WriteFile(dir.Path("z/Z.TXT"), "abc\r\n");
  ASSERT_EQ(chdir(dir.Path("here").c_str()), 0);
  const std::int32_t count = CountMatchingFiles("../*.*", Reach::kTree);
  RunLog log;
  RunSearchReplace("abc", "x", "../*.*", count, common::kTrue, log, Reach::kTree);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(log.calls.back(), "report 2");
  EXPECT_EQ(ReadFile(dir.Path("z/Z.TXT")), "x\r\n");
  EXPECT_FALSE(engine::testing::Exists(dir.Path("here/TEMP.$$$")));
}

}  // namespace
}  // namespace app
