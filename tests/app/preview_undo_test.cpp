// The preview and the undo, drawn in their windows on the in-memory
// screen: every status a preview gives without writing a byte, and an
// undo that puts a run's files back, redoes it, and leaves alone what
// changed since.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/internal/run_window.h"
#include "common/vocabulary.h"
#include "engine/files/file_services.h"
#include "engine/run_undo.h"
#include "engine/sys/system_calls.h"
#include "tests/app/run_fixture.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/untouched.h"

namespace app {
namespace {

using engine::RunEnd;
using engine::RunMode;
using engine::testing::Exists;
using engine::testing::ReadFile;
using engine::testing::WriteFile;
namespace fs = std::filesystem;

using support::LookUntouched;

class PreviewAndUndo : public Run {
 protected:
  ~PreviewAndUndo() override { engine::sys::KeepAccessTimes(false); }
  std::string Status(int row, int length) const { return Text(row, 26, length); }
  // The window's lines from its first, each as long as expected.
  void ExpectLines(const std::vector<std::string>& lines) const {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(Text(5 + static_cast<int>(i), 17, static_cast<int>(lines[i].size())), lines[i]);
    }
  }
};

TEST_F(PreviewAndUndo, APreviewShowsEveryStatusAndTheHitsAndWritesNothing) {
  using namespace std::literals;
  WriteFile(dir.Path("A.TXT"), "abc one\r\nabc ABC\r\n");
  WriteFile(dir.Path("B.TXT"), "nothing\r\n");
  WriteFile(dir.Path("C.EXE"), "abc");
  WriteFile(dir.Path("D.BAK"), "abc");
  WriteFile(dir.Path("E.PNG"), "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR abc\r\n"s);
  WriteFile(dir.Path("F.TXT"), "abc\r\n", 0444);
  WriteFile(dir.Path("G.TXT"), "abc\r\n");
  fs::create_directory(dir.Path("G.BAK"));  // no backup can take its name
  WriteFile(dir.Path("H.TXT"), "abc\r\n");
  WriteFile(dir.Path(".H.TXT.journal"), "a record an interrupted run left");
  WriteFile(dir.Path("L.DOC"), "abc\r\n");
  WriteFile(dir.Path("L.TXT"), "abc\r\n");  // the same backup name as L.DOC
  engine::LeaveAccessTimes();
  // Older than anything a read may note, so that a read would show.
  for (const auto& entry : fs::directory_iterator(dir.Path(""))) engine::testing::AgeFile(entry.path().string());
  engine::testing::AgeFile(dir.Path(""));
  const auto before = LookUntouched(dir.Path(""));

  EXPECT_EQ(RunDrawn("abc", "xyz", "*.*", 11, common::kTrue, RunMode::kPreview), RunEnd::kReported);
  ASSERT_TRUE(report);
  struct Line {
    const char* name;
    const char* status;
    int attr;
  };
  const Line lines[] = {
      {"A.TXT", "3 hits..", 0x7A},
      {"B.TXT", "No hits..", 0x7E},
      {"C.EXE", "Not ASCII, skipped...", 0x7C},
      {"D.BAK", "Back-Up file, skipped...", 0x7C},
      {"E.PNG", "Not ASCII, skipped...", 0x7C},
      {"F.TXT", "Read-only file, skipped..", 0x7C},
      {"G.TXT", "Back-Up failed, skipped..", 0x7C},
      {"H.TXT", "Interrupted before, skipped..", 0x7C},
      {"L.DOC", "1 hit..", 0x7A},
      {"L.TXT", "Back-Up name in use, skipped..", 0x7C},
  };
  for (int i = 0; i < static_cast<int>(std::size(lines)); ++i) {
    const std::string status = lines[i].status;
    EXPECT_EQ(Text(5 + i, 17, 5), lines[i].name);
    EXPECT_EQ(Status(5 + i, static_cast<int>(status.size()) + 1), status + " ") << lines[i].name;
    EXPECT_EQ(Attr(5 + i, 26), lines[i].attr) << lines[i].name;
  }
  EXPECT_EQ(Text(15, 17, 27), "        Number of Hits :  4");
  EXPECT_EQ(Text(4, 31, 18), "\xC4 Search/Replace \xC4");
  EXPECT_EQ(LookUntouched(dir.Path("")), before);
  EXPECT_FALSE(Exists(dir.Path(".state"))) << "nothing in the state folder either";
}

TEST_F(PreviewAndUndo, WithoutBackupsAPreviewLooksForNoBackupName) {
  WriteFile(dir.Path("L.DOC"), "abc\r\n");
  WriteFile(dir.Path("L.TXT"), "abc abc\r\n");
  RunDrawn("abc", "xyz", "*.*", 2, common::kFalse, RunMode::kPreview);
  ASSERT_TRUE(report);
  EXPECT_EQ(Status(5, 8), "1 hit.. ");
  EXPECT_EQ(Status(6, 9), "2 hits.. ");
  EXPECT_EQ(Text(7, 17, 27), "        Number of Hits :  3");
  EXPECT_EQ(ReadFile(dir.Path("L.TXT")), "abc abc\r\n");
}

TEST_F(PreviewAndUndo, AnUndoPutsTheRunBackAndAnotherDoesItAgain) {
  WriteFile(dir.Path("A.TXT"), "abc one\r\n");
  WriteFile(dir.Path("B.TXT"), "two abc\r\n");
  WriteFile(dir.Path("C.TXT"), "none\r\n");
  RunDrawn("abc", "xyz", "*.TXT", 3, common::kTrue);
  ASSERT_EQ(ReadFile(dir.Path("A.TXT")), "xyz one\r\n");
  const struct stat inode = engine::testing::StatOf(dir.Path("A.TXT"));

  EXPECT_EQ(UndoDrawn(), RunEnd::kReported);
  ASSERT_TRUE(report);
  EXPECT_EQ(Text(4, 36, 6), "\xC4 Undo");
  EXPECT_EQ(Text(5, 17, 10), "A.TXT    \xFB");
  EXPECT_EQ(Text(6, 17, 10), "B.TXT    \xFB");
  EXPECT_EQ(Text(7, 17, 27), "        Files put back :  2");
  EXPECT_EQ(Text(8, 17, 30), "         *** Press any key ***");
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "abc one\r\n");
  EXPECT_EQ(ReadFile(dir.Path("A.BAK")), "xyz one\r\n");
  EXPECT_EQ(ReadFile(dir.Path("B.TXT")), "two abc\r\n");
  EXPECT_EQ(ReadFile(dir.Path("B.BAK")), "two xyz\r\n");
  EXPECT_FALSE(Exists(dir.Path("C.BAK")));
  EXPECT_EQ(engine::testing::StatOf(dir.Path("A.TXT")).st_ino, inode.st_ino) << "put back in place";

  EXPECT_EQ(UndoDrawn(), RunEnd::kReported);
  EXPECT_EQ(Text(7, 17, 27), "        Files put back :  2");
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "xyz one\r\n");
  EXPECT_EQ(ReadFile(dir.Path("A.BAK")), "abc one\r\n");
  EXPECT_EQ(ReadFile(dir.Path("B.TXT")), "two xyz\r\n");
  for (const char* left : {"TEMP.$$$", "TEMP0001.NEWBAK", ".A.BAK.new"}) EXPECT_FALSE(Exists(dir.Path(left))) << left;
}

TEST_F(PreviewAndUndo, AnUndoLeavesAloneWhatChangedSinceAndSaysWhy) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) WriteFile(dir.Path(name), "abc\r\n");
  RunDrawn("abc", "xyz", "*.TXT", 5, common::kTrue);
  WriteFile(dir.Path("B.TXT"), "edited since\r\n");
  ASSERT_EQ(unlink(dir.Path("C.BAK").c_str()), 0);
  WriteFile(dir.Path("D.BAK"), "another backup\r\n");
  ASSERT_EQ(unlink(dir.Path("E.TXT").c_str()), 0);

  EXPECT_EQ(UndoDrawn(), RunEnd::kReported);
  ASSERT_TRUE(report);
  EXPECT_EQ(Status(5, 1), "\xFB");
  EXPECT_EQ(Status(6, 33), "Changed since the run, skipped.. ");
  EXPECT_EQ(Status(7, 24), "Back-Up gone, skipped.. ");
  EXPECT_EQ(Status(8, 27), "Back-Up changed, skipped.. ");
  EXPECT_EQ(Status(9, 21), "File gone, skipped.. ");
  for (const int row : {6, 7, 8, 9}) EXPECT_EQ(Attr(row, 26), 0x7C);
  EXPECT_EQ(Text(10, 17, 27), "        Files put back :  1");
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "abc\r\n");
  EXPECT_EQ(ReadFile(dir.Path("B.TXT")), "edited since\r\n");
  EXPECT_EQ(ReadFile(dir.Path("B.BAK")), "abc\r\n");
  EXPECT_EQ(ReadFile(dir.Path("D.TXT")), "xyz\r\n");
  EXPECT_EQ(ReadFile(dir.Path("D.BAK")), "another backup\r\n");
  EXPECT_FALSE(Exists(dir.Path("E.TXT")));

  // The manifest describes the undo now: only A.TXT is done again.
  EXPECT_EQ(UndoDrawn(), RunEnd::kReported);
  EXPECT_EQ(Text(5, 17, 10), "A.TXT    \xFB");
  EXPECT_EQ(Text(6, 17, 27), "        Files put back :  1");
  EXPECT_EQ(ReadFile(dir.Path("A.TXT")), "xyz\r\n");
  EXPECT_EQ(ReadFile(dir.Path("B.TXT")), "edited since\r\n");
}

TEST_F(PreviewAndUndo, NothingToUndoWithoutAManifestOrWhereNoneOfItsFilesApplies) {
  WriteFile(dir.Path("A.TXT"), "abc\r\n");
  EXPECT_EQ(UndoDrawn(), RunEnd::kNothingToUndo) << "no run yet";
  EXPECT_FALSE(report);
  RunDrawn("abc", "xyz", "*.TXT", 1, common::kFalse);
  EXPECT_EQ(UndoDrawn(), RunEnd::kNothingToUndo) << "a run without backups keeps none";
  RunDrawn("xyz", "abc", "*.TXT", 1, common::kTrue);
  EXPECT_EQ(UndoDrawn("*.DOC"), RunEnd::kNothingToUndo) << "the mask picks none of its files";
  EXPECT_EQ(UndoDrawn("elsewhere"), RunEnd::kNothingToUndo) << "no such folder";
  WriteFile(dir.Path("A.TXT"), "edited\r\n");
  EXPECT_EQ(UndoDrawn(), RunEnd::kReported);
  EXPECT_EQ(Status(5, 33), "Changed since the run, skipped.. ");
  EXPECT_EQ(Text(6, 17, 30), "        Nothing to undo here..");
}

TEST_F(PreviewAndUndo, AMaskPicksTheFilesAndAFolderNamedWholeTakesAllOfIt) {
  fs::create_directory(dir.Path("docs"));
  for (const char* name : {"docs/A.TXT", "docs/B.DOC"}) WriteFile(dir.Path(name), "abc\r\n");
  RunDrawn("abc", "xyz", "docs/*.*", 2, common::kTrue);
  EXPECT_EQ(UndoDrawn("docs\\*.DOC"), RunEnd::kReported);
  EXPECT_EQ(Text(5, 17, 10), "B.DOC    \xFB");
  EXPECT_EQ(ReadFile(dir.Path("docs/A.TXT")), "xyz\r\n");
  EXPECT_EQ(ReadFile(dir.Path("docs/B.DOC")), "abc\r\n");
  EXPECT_EQ(UndoDrawn("docs"), RunEnd::kReported) << "the manifest is the undo's: B.DOC alone";
  EXPECT_EQ(Text(6, 17, 27), "        Files put back :  1");
  EXPECT_EQ(ReadFile(dir.Path("docs/B.DOC")), "xyz\r\n");
}

TEST_F(PreviewAndUndo, APreviewOfAnUndoTellsWhatItWouldPutBackAndWritesNothing) {
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteFile(dir.Path(name), "abc\r\n");
  RunDrawn("abc", "xyz", "*.TXT", 3, common::kTrue);
  WriteFile(dir.Path("B.TXT"), "edited\r\n");
  chmod(dir.Path("C.TXT").c_str(), 0444);
  engine::LeaveAccessTimes();
  const auto before = LookUntouched(dir.Path(""));
  EXPECT_EQ(UndoDrawn("", RunMode::kPreview), RunEnd::kReported);
  ASSERT_TRUE(report);
  EXPECT_EQ(Status(5, 18), "Can be put back.. ");
  EXPECT_EQ(Attr(5, 26), 0x7A);
  EXPECT_EQ(Status(6, 32), "Changed since the run, skipped..");
  EXPECT_EQ(Status(7, 25), "Read-only file, skipped..");
  EXPECT_EQ(Text(8, 17, 27), "     Files to put back :  1");
  EXPECT_EQ(LookUntouched(dir.Path("")), before);
}

// After a tree run an undo opens each file's folder from the mask's down,
// never through a link: a folder that a link took the place of since is
// named once, and the files the link leads to keep their texts, though
// they are the very texts the run left. A folder below has its own runs.
TEST_F(PreviewAndUndo, AnUndoOfATreeReachesNoFolderThroughALink) {
  for (const char* folder : {"a", "a/b", "c"}) fs::create_directory(dir.Path(folder));
  for (const char* name : {"A.TXT", "a/B.TXT", "a/b/C.TXT", "c/D.TXT"}) WriteFile(dir.Path(name), "abc\r\n");
  RunDrawn("abc", "xyz", "*.TXT", 4, common::kTrue, RunMode::kCommit, engine::Reach::kTree);
  fs::rename(dir.Path("c"), dir.Path("elsewhere"));
  fs::create_directory_symlink("elsewhere", dir.Path("c"));
  engine::LeaveAccessTimes();
  const auto before = LookUntouched(dir.Path(""));
  EXPECT_EQ(UndoDrawn("", RunMode::kPreview), RunEnd::kReported);
  ASSERT_TRUE(report);
  ExpectLines({"A.TXT    Can be put back..", "a/B.TXT    Can be put back..", "a/b/C.TXT    Can be put back..",
               "c/    Folder changed, skipped..", "     Files to put back :  3"});
  EXPECT_EQ(LookUntouched(dir.Path("")), before);

  EXPECT_EQ(UndoDrawn(), RunEnd::kReported);
  ExpectLines({"A.TXT    \xFB", "a/B.TXT    \xFB", "a/b/C.TXT    \xFB", "c/    Folder changed, skipped..",
               "        Files put back :  3"});
  EXPECT_EQ(ReadFile(dir.Path("a/b/C.TXT")), "abc\r\n");
  EXPECT_EQ(ReadFile(dir.Path("a/b/C.BAK")), "xyz\r\n");
  EXPECT_EQ(ReadFile(dir.Path("elsewhere/D.TXT")), "xyz\r\n");
  EXPECT_EQ(ReadFile(dir.Path("elsewhere/D.BAK")), "abc\r\n");
  EXPECT_EQ(UndoDrawn("a"), RunEnd::kNothingToUndo);
}

}  // namespace
}  // namespace app
