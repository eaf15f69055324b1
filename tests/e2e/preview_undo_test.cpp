// /P and /U in a real terminal: a preview of a mixed folder shows every
// status and its total and leaves the folder as it found it, times and
// all; a run, its undo and the undo of that; files changed since left
// alone with their statuses; a kill inside an undo put right by the next
// start (and not by a preview's); and a manifest another user could have
// written, never acted on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"
#include "tests/support/untouched.h"

namespace {

using namespace e2e;
using namespace e2e::campaign;
namespace fs = std::filesystem;

HarnessOptions In(const TempDir& dir) {
  HarnessOptions o;
  o.cwd = dir.path();
  return o;
}

std::string ManifestIn(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(StateHomeOf(dir.path()) + "/wisselmax")) {
    if (entry.path().filename().string().starts_with("undo-")) return entry.path().string();
  }
  return "";
}

// A whole run from the dialog, reported and closed.
void RunAndQuit(const TempDir& dir, const Road& road) {
  TerminalHarness h({WISSELMAX_BIN, "/f"}, In(dir));
  ASSERT_TRUE(StartRun(h, road));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();
  ASSERT_EQ(CloseAndQuit(h), 0);
}

// Waits for the undo's report; the window's title says whose it is.
void WaitUndoReport(TerminalHarness& h) {
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();
  EXPECT_EQ(h.Text(4, 36, 6), "\u2500 Undo");
}

TEST(PreviewEndToEnd, AMixedFolderShowsEveryStatusAndTheTotalAndIsLeftAsItWas) {
  using namespace std::literals;
  TempDir dir;
  dir.Write("A.TXT", "abc one\r\nabc ABC\r\n");
  dir.Write("B.TXT", "nothing here\r\n");
  dir.Write("C.EXE", "MZ abc");
  dir.Write("D.BAK", "abc old backup");
  dir.Write("E.DAT", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR abc\r\n"s);
  dir.Write("F.TXT", "abc read-only\r\n");
  ASSERT_EQ(chmod(dir.Path("F.TXT").c_str(), 0444), 0);
  dir.Write("G.TXT", "last abc\r\n");
  // Read last long ago: a look that noted its access would show.
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    utimensat(AT_FDCWD, entry.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
  }
  const auto before = support::LookUntouched(dir.path());

  TerminalHarness h({WISSELMAX_BIN, "/p", "/f"}, In(dir));
  ASSERT_TRUE(h.WaitForText(25, 60, "Preview"));
  EXPECT_EQ(h.Attr(25, 60), 0x31);
  EXPECT_EQ(h.Attr(25, 66), 0x31);
  EXPECT_EQ(h.Text(25, 35, 10), "Back-Up On");
  EXPECT_EQ(h.Text(25, 50, 8), "Fast Run");
  ASSERT_TRUE(StartRun(h, {"abc", "xyz", "*.*"}));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();
  const std::vector<std::pair<std::string, std::string>> statuses = {
      {"A.TXT", "3 hits.."},
      {"B.TXT", "No hits.."},
      {"C.EXE", "Not ASCII, skipped..."},
      {"D.BAK", "Back-Up file, skipped..."},
      {"E.DAT", "Not ASCII, skipped..."},
      {"F.TXT", "Read-only file, skipped.."},
      {"G.TXT", "1 hit.."},
  };
  for (const auto& [name, status] : statuses) EXPECT_EQ(StatusOf(h, name), status) << name;
  EXPECT_EQ(h.Attr(5, 26), 0x7A);
  EXPECT_EQ(ReportedHits(h), 4);
  EXPECT_EQ(CloseAndQuit(h), 0);
  EXPECT_EQ(support::LookUntouched(dir.path()), before);
  EXPECT_FALSE(fs::exists(StateHomeOf(dir.path()))) << "nothing in the state folder either";
}

TEST(UndoEndToEnd, ARunIsPutBackAndAnUndoOfItsUndoDoesItAgain) {
  TempDir dir;
  const std::string a = "Dear abc,\r\nabc and ABC\r\n", b = "b abc\r\n";
  dir.Write("A.TXT", a);
  dir.Write("B.TXT", b);
  dir.Write("C.TXT", "nothing\r\n");
  RunAndQuit(dir, {"abc", "xyz", "*.TXT"});
  const std::string a2 = dir.Read("A.TXT"), b2 = dir.Read("B.TXT");
  ASSERT_EQ(a2, "Dear xyz,\r\nxyz and xyz\r\n");
  {
    // What it would put back, with nothing written.
    const auto before = support::LookUntouched(dir.path());
    TerminalHarness h({WISSELMAX_BIN, "/u", "/p", "/f"}, In(dir));
    WaitUndoReport(h);
    EXPECT_EQ(StatusOf(h, "A.TXT"), "Can be put back..");
    EXPECT_EQ(h.Text(7, 17, 27), "     Files to put back :  2");
    EXPECT_EQ(CloseAndQuit(h), 0);
    EXPECT_EQ(support::LookUntouched(dir.path()), before);
  }
  for (const char* slashU : {"/u", "/U"}) {
    TerminalHarness h({WISSELMAX_BIN, slashU, "/f"}, In(dir));
    WaitUndoReport(h);
    EXPECT_EQ(StatusOf(h, "A.TXT"), kCheckMark) << slashU;
    EXPECT_EQ(StatusOf(h, "B.TXT"), kCheckMark) << slashU;
    EXPECT_EQ(StatusOf(h, "C.TXT"), std::nullopt) << "it made no change";
    EXPECT_EQ(h.Text(7, 17, 27), "        Files put back :  2");
    // The key goes to the report; the dialog follows as after any run.
    ASSERT_EQ(CloseAndQuit(h), 0);
    const bool undone = std::string(slashU) == "/u";
    EXPECT_EQ(dir.Read("A.TXT"), undone ? a : a2) << slashU;
    EXPECT_EQ(dir.Read("A.BAK"), undone ? a2 : a) << slashU;
    EXPECT_EQ(dir.Read("B.TXT"), undone ? b : b2) << slashU;
    EXPECT_EQ(dir.Read("B.BAK"), undone ? b2 : b) << slashU;
    EXPECT_FALSE(dir.Exists("C.BAK"));
  }
  std::vector<std::string> violations;
  JudgeAfterNextRun(Snapshot(dir.path()), StateHomeOf(dir.path()),
                    {{"A.TXT", a, a2, "A.BAK", std::nullopt}, {"B.TXT", b, b2, "B.BAK", std::nullopt}}, true,
                    violations);
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

TEST(UndoEndToEnd, FilesChangedSinceTheRunAreLeftAloneWithTheirStatuses) {
  TempDir dir;
  for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT"}) dir.Write(name, "abc\r\n");
  RunAndQuit(dir, {"abc", "xyz", "*.TXT"});
  dir.Write("B.TXT", "edited after the run\r\n");
  ASSERT_EQ(unlink(dir.Path("C.BAK").c_str()), 0);
  dir.Write("D.BAK", "another backup\r\n");
  TerminalHarness h({WISSELMAX_BIN, "/u", "/f"}, In(dir));
  WaitUndoReport(h);
  EXPECT_EQ(StatusOf(h, "A.TXT"), kCheckMark);
  EXPECT_EQ(StatusOf(h, "B.TXT"), "Changed since the run, skipped..");
  EXPECT_EQ(StatusOf(h, "C.TXT"), "Back-Up gone, skipped..");
  EXPECT_EQ(StatusOf(h, "D.TXT"), "Back-Up changed, skipped..");
  EXPECT_EQ(h.Attr(6, 26), 0x7C);
  EXPECT_EQ(h.Text(9, 17, 27), "        Files put back :  1");
  EXPECT_EQ(CloseAndQuit(h), 0);
  EXPECT_EQ(dir.Read("A.TXT"), "abc\r\n");
  EXPECT_EQ(dir.Read("B.TXT"), "edited after the run\r\n");
  EXPECT_EQ(dir.Read("B.BAK"), "abc\r\n");
  EXPECT_EQ(dir.Read("C.TXT"), "xyz\r\n");
  EXPECT_EQ(dir.Read("D.TXT"), "xyz\r\n");
  EXPECT_EQ(dir.Read("D.BAK"), "another backup\r\n");
}

// The mask after /U names the undo's folder; the N of its name switches
// no backups off.
TEST(UndoEndToEnd, TheFolderOfTheMaskAfterSlashUAndNothingToUndoElsewhere) {
  TempDir dir;
  fs::create_directory(dir.Path("notes"));
  dir.Write("notes/A.TXT", "abc\r\n");
  {
    TerminalHarness h({WISSELMAX_BIN, "/u", "/f"}, In(dir));
    ASSERT_TRUE(h.WaitForScreenText("Nothing to undo here..")) << h.Screen();
    EXPECT_EQ(h.Attr(13, 30), 0x4F);  // the red box
    h.Send("\r");
    ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(), 0);
  }
  RunAndQuit(dir, {"abc", "xyz", "notes/*.TXT"});
  TerminalHarness h({WISSELMAX_BIN, "/u", "notes/*.TXT", "/f"}, In(dir));
  ASSERT_TRUE(h.WaitForText(25, 35, "Back-Up On"));
  WaitUndoReport(h);
  EXPECT_EQ(StatusOf(h, "A.TXT"), kCheckMark);
  EXPECT_EQ(CloseAndQuit(h), 0);
  EXPECT_EQ(dir.Read("notes/A.TXT"), "abc\r\n");
  EXPECT_EQ(dir.Read("notes/A.BAK"), "xyz\r\n");
}

TEST(UndoEndToEnd, AManifestAnotherUserCouldHaveWrittenIsNotActedOn) {
  struct Case {
    const char* what;
    void (*make)(const std::string& manifest);
    bool root;
  };
  const Case cases[] = {
      {"writable by its group", [](const std::string& m) { ASSERT_EQ(chmod(m.c_str(), 0660), 0); }, false},
      {"another user's", [](const std::string& m) { ASSERT_EQ(chown(m.c_str(), 65534, 65534), 0); }, true},
  };
  for (const Case& c : cases) {
    if (c.root && !RunningAsRoot()) continue;
    TempDir dir;
    dir.Write("A.TXT", "abc\r\n");
    RunAndQuit(dir, {"abc", "xyz", "*.TXT"});
    const std::string manifest = ManifestIn(dir);
    ASSERT_FALSE(manifest.empty());
    c.make(manifest);
    TerminalHarness h({WISSELMAX_BIN, "/u", "/f"}, In(dir));
    ASSERT_TRUE(h.WaitForScreenText("Nothing to undo here..")) << c.what << "\n" << h.Screen();
    h.Send("\r");
    ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(), 0);
    EXPECT_EQ(dir.Read("A.TXT"), "xyz\r\n") << c.what;
    EXPECT_EQ(dir.Read("A.BAK"), "abc\r\n") << c.what;
  }
}

// Longer than one kernel copy (8 MiB): killed when the first copy into
// the file returns, the undo leaves it torn, whatever the machine's pace.
class KilledInAnUndo : public ::testing::Test {
 protected:
  static std::string Lines(const std::string& line) {
    std::string text;
    for (int i = 0; i < 1'000'000; ++i) text += line;
    return text;
  }
  void Lay(const TempDir& dir) const {
    dir.Write("A.TXT", old);
    RunAndQuit(dir, {"needle", "PIN", "*.TXT"});
    ASSERT_EQ(dir.Read("A.TXT"), fresh);
  }

  const std::string old = Lines("needle x\r\n"), fresh = Lines("PIN x\r\n");
};

TEST_F(KilledInAnUndo, ThePreviewLeavesItAndTheNextStartPutsItRight) {
  TempDir dir;
  Lay(dir);
  {
    TerminalHarness h({Host("campaign_tracer"), "--kill-at", "wrote:1", "--", WISSELMAX_BIN, "/u", "/f"}, In(dir));
    ASSERT_TRUE(h.WaitExit(60000).has_value());
  }
  const std::string torn = dir.Read("A.TXT");
  ASSERT_TRUE(torn != old && torn != fresh) << "the kill left the file whole";
  {
    // A preview puts nothing right: it says what waits.
    const auto before = support::LookUntouched(dir.path());
    TerminalHarness h({WISSELMAX_BIN, "/p"}, In(dir));
    ASSERT_TRUE(h.WaitForScreenText("Records of an interrupted run wait.")) << h.Screen();
    EXPECT_TRUE(h.WaitForScreenText("1 file left as it is by this preview:"));
    EXPECT_TRUE(h.WaitForScreenText("A start without /P puts them right first."));
    h.Send("\r");
    ASSERT_TRUE(h.WaitForText(8, 20, "Search for   :"));
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(), 0);
    EXPECT_EQ(support::LookUntouched(dir.path()), before);
  }
  TerminalHarness h({WISSELMAX_BIN, "/f"}, In(dir));
  const std::optional<std::string> box = PassRecovery(h);
  ASSERT_TRUE(box) << "no word of the interrupted undo";
  EXPECT_NE(box->find("1 file given the whole new text from the kept copy:"), std::string::npos) << *box;
  EXPECT_NE(box->find(dir.path() + "/A.TXT"), std::string::npos) << *box;
  // A run takes the work file the kill left, and removes it.
  ASSERT_TRUE(StartRun(h, {"no such text", "y", "*.TXT"}));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport);
  EXPECT_EQ(StatusOf(h, "A.TXT"), "No hits..");
  EXPECT_EQ(CloseAndQuit(h), 0);
  EXPECT_EQ(dir.Read("A.TXT"), old) << "the undo is done";
  EXPECT_EQ(dir.Read("A.BAK"), fresh);
  for (const auto& [name, bytes] : Snapshot(dir.path())) {
    EXPECT_TRUE(name == "A.TXT" || name == "A.BAK") << name << " is left over";
  }
}

}  // namespace
