// /S takes the mask into every folder below its own: each file is changed
// or skipped as in one folder, by its path below the mask's folder, with
// its backup beside it; hidden folders and links to folders are left
// alone, a folder that cannot be entered is named once, and a folder
// deeper than any path a system call takes is walked and, after a kill
// in the middle of a commit there, put right by the next start from
// another folder. With /P the tree is left as it was, times and all; with
// /U a tree run is taken back and done again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "tests/e2e/campaign_support.h"
#include "tests/support/deep_folder.h"
#include "tests/support/untouched.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;

// A level of the deep chain: 22 of them pass PATH_MAX.
const std::string kLevel(200, 'd');
constexpr int kLevels = 22;

// The entries of one folder, not below it.
std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// How many rows of the run window begin with the text.
int RowsStartingWith(const TerminalHarness& h, const std::string& text) {
  int rows = 0;
  for (int row = 5; row <= 18; ++row) rows += h.Text(row, 17, static_cast<int>(text.size())) == text;
  return rows;
}

TEST(Subfolders, ATreeIsWalkedAsEachOfItsFoldersAlone) {
  TempDir top;
  const std::string& t = top.path();
  for (const char* folder : {"letters/2024", ".git", "locked", "shut"}) fs::create_directories(t + "/" + folder);
  const std::map<std::string, std::string> old = {
      {"A.TXT", FixtureText(1, 3'000, 2)},
      {"B.EXE", "abc\r\n"},
      {"C.BAK", "an old backup with abc\r\n"},
      {"letters/NOTE.BAK", "an earlier backup of NOTE\r\n"},
      {"letters/NOTE.TXT", FixtureText(2, 2'000, 3)},
      {"letters/PIC.TXT", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR abc\r\n"s},
      {"letters/2024/JAN.TXT", FixtureText(3, 1'000, 1)},
      {".git/config.TXT", "abc\r\n"},
      {"locked/X.TXT", "abc\r\n"},
      {"shut/Y.TXT", "abc\r\n"},
  };
  for (const auto& [name, text] : old) WriteFile(t + "/" + name, text);
  fs::create_directory_symlink("letters", t + "/link");
  fs::create_directory_symlink("..", t + "/letters/up");
  fs::create_symlink("loop", t + "/loop");
  const std::vector<std::string> argv = Unprivileged({WISSELMAX_BIN, "/S", "/f"}, t);
  ASSERT_FALSE(argv.empty());
  // Made after the hand-over, which cannot reach below PATH_MAX; its
  // levels are the plain user's as the folder they are in.
  const support::DeepFolder deep(t, kLevel, kLevels);
  const std::string deepText = FixtureText(4, 1'500, 2);
  deep.Write("DEEP.TXT", deepText);
  // Neither read nor searched, and read but not searched.
  chmod((t + "/locked").c_str(), 0);
  chmod((t + "/shut").c_str(), 0444);

  HarnessOptions options;
  options.cwd = t;
  {
    // The count goes over the tree, and finds nothing as in one folder.
    TerminalHarness h(argv, options);
    ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", "*.XYZ"}));
    ASSERT_EQ(WaitRunEnd(h, 10000), RunEnd::kNoFiles);
    h.Send("\r");
    ASSERT_TRUE(h.WaitFor([&] { return h.Screen().find("No files found..") == std::string::npos; }));
    h.Send("\x1b");
    EXPECT_EQ(h.WaitExit(), 0);
  }
  TerminalHarness h(argv, options);
  ASSERT_TRUE(h.WaitForText(25, 69, "Subfolders"));
  EXPECT_EQ(h.Attr(25, 69), 0x31);
  EXPECT_EQ(h.Text(25, 50, 8), "Fast Run");
  ASSERT_TRUE(StartRun(h, Road{}));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();

  const std::map<std::string, std::string> statuses = {
      {"A.TXT", kCheckMark},
      {"B.EXE", "Not ASCII, skipped..."},
      {"C.BAK", "Back-Up file, skipped..."},
      {deep.Below() + "DEEP.TXT", kCheckMark},
      {"letters/NOTE.BAK", "Back-Up file, skipped..."},
      {"letters/NOTE.TXT", kCheckMark},
      {"letters/PIC.TXT", "Not ASCII, skipped..."},
      {"letters/2024/JAN.TXT", kCheckMark},
      {"locked/", "No access, skipped.."},
      {"shut/", "No access, skipped.."},
  };
  for (const auto& [shown, status] : statuses) EXPECT_EQ(StatusOf(h, shown), status) << shown << "\n" << h.Screen();
  EXPECT_EQ(RowsStartingWith(h, "locked/"), 1);
  EXPECT_EQ(RowsStartingWith(h, "shut/"), 1);
  for (const char* left : {".git", "link", "loop", "letters/up"}) {
    EXPECT_EQ(h.Screen().find(left + "/"s), std::string::npos) << left;
  }
  std::int64_t hits = 0;
  for (const char* name : {"A.TXT", "letters/NOTE.TXT", "letters/2024/JAN.TXT"}) {
    hits += static_cast<std::int64_t>(Replaced(old.at(name), "abc", "WXYZ").size() - old.at(name).size());
  }
  hits += static_cast<std::int64_t>(Replaced(deepText, "abc", "WXYZ").size() - deepText.size());
  EXPECT_EQ(ReportedHits(h), hits);  // each hit makes the text one byte longer
  EXPECT_EQ(CloseAndQuit(h), 0);

  chmod((t + "/locked").c_str(), 0755);
  chmod((t + "/shut").c_str(), 0755);
  // Every changed file has its backup beside it; the rest is as it was.
  std::map<std::string, std::string> expected = old;
  for (const char* name : {"A.TXT", "letters/NOTE.TXT", "letters/2024/JAN.TXT"}) {
    const std::string path = name;
    expected[path] = Replaced(old.at(path), "abc", "WXYZ");
    expected[path.substr(0, path.size() - 3) + "BAK"] = old.at(path);
  }
  for (const auto& [name, text] : expected) EXPECT_EQ(ReadFile(t + "/" + name), text) << name;
  EXPECT_EQ(deep.Read("DEEP.TXT"), Replaced(deepText, "abc", "WXYZ"));
  EXPECT_EQ(deep.Read("DEEP.BAK"), deepText);
  // No work file, record or copy is left anywhere, and the links stay.
  const std::set<std::string> topNames = {"A.TXT", "A.BAK", "B.EXE", "C.BAK", "letters", ".git",
                                          "locked", "shut",  "link",  "loop",  kLevel};
  EXPECT_EQ(NamesIn(t), topNames);
  EXPECT_EQ(NamesIn(t + "/letters"), (std::set<std::string>{"NOTE.BAK", "NOTE.TXT", "PIC.TXT", "2024", "up"}));
  EXPECT_EQ(NamesIn(t + "/letters/2024"), (std::set<std::string>{"JAN.TXT", "JAN.BAK"}));
  EXPECT_EQ(NamesIn(t + "/.git"), std::set<std::string>{"config.TXT"});
  EXPECT_FALSE(deep.Exists("TEMP.$$$"));
  EXPECT_EQ(fs::read_symlink(t + "/link"), "letters");
}

// The record names the deep folder by the path the walk came by, which no
// system call takes whole: the next start, in another folder, opens it a
// part at a time and gives the torn file its old text back.
TEST(Subfolders, AKillInADeepFolderIsPutRightByTheNextStartFromAnotherFolder) {
  TempDir top;
  fs::create_directories(top.path() + "/work");
  fs::create_directories(top.path() + "/elsewhere");
  const support::DeepFolder deep(top.path() + "/work", kLevel, kLevels);
  // Large enough to be overwritten in several writes.
  const std::string text = FixtureText(7, 2'000'000, 5);
  deep.Write("BIG.TXT", text);
  HarnessOptions options;
  options.stateHome = StateHomeOf(top.path());
  options.cwd = top.path() + "/work";
  {
    // Killed after the first write into the file: its record is out, its
    // first block new.
    TerminalHarness h({Host("campaign_tracer"), "--kill-at", "commit:2", "--", WISSELMAX_BIN, "/s", "/f"}, options);
    ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", "*.TXT"}));
    ASSERT_TRUE(h.WaitExit(30000).has_value());
  }
  ASSERT_TRUE(deep.Read("BIG.TXT") != text) << "the kill came before the overwrite";

  options.cwd = top.path() + "/elsewhere";
  TerminalHarness h({WISSELMAX_BIN}, options);
  const std::optional<std::string> box = PassRecovery(h);
  ASSERT_TRUE(box) << "no word of the interrupted run";
  EXPECT_NE(box->find("1 file given back the old text from the backup:"), std::string::npos) << *box;
  EXPECT_TRUE(deep.Read("BIG.TXT") == text) << "not given back its old text";
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
  std::printf("deep folder: %zu bytes of path\n", deep.Path().size());
}

// The same name in two folders, each with its own backup name; a hidden
// folder left out: every status a run would give, and not a byte, inode,
// time or entry of the tree changes.
TEST(Subfolders, APreviewOfATreeLeavesEveryFolderOfItAsItWas) {
  TempDir top;
  const std::string& t = top.path();
  fs::create_directories(t + "/letters/2024");
  fs::create_directories(t + "/.git");
  top.Write("A.TXT", "abc one\r\n");
  top.Write("B.TXT", "nothing here\r\n");
  top.Write("C.BAK", "an old backup with abc\r\n");
  top.Write("letters/A.TXT", "abc and abc\r\n");
  top.Write("letters/2024/JAN.TXT", "abc\r\nABC abc\r\n");
  top.Write(".git/X.TXT", "abc\r\n");
  // Read last long ago: a look that noted its access would show.
  for (const auto& entry : fs::recursive_directory_iterator(t)) {
    const timespec past[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    utimensat(AT_FDCWD, entry.path().c_str(), past, AT_SYMLINK_NOFOLLOW);
  }
  const auto before = support::LookUntouched(t);

  HarnessOptions options;
  options.cwd = t;
  TerminalHarness h({WISSELMAX_BIN, "/S", "/P", "/f"}, options);
  ASSERT_TRUE(h.WaitForText(25, 69, "Subfolders"));
  EXPECT_EQ(h.Text(25, 60, 7), "Preview");
  ASSERT_TRUE(StartRun(h, Road{"abc", "xyz", "*.*"}));
  ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();
  const std::map<std::string, std::string> statuses = {
      {"A.TXT", "1 hit.."},
      {"B.TXT", "No hits.."},
      {"C.BAK", "Back-Up file, skipped..."},
      {"letters/A.TXT", "2 hits.."},
      {"letters/2024/JAN.TXT", "3 hits.."},
  };
  for (const auto& [shown, status] : statuses) EXPECT_EQ(StatusOf(h, shown), status) << shown << "\n" << h.Screen();
  EXPECT_EQ(h.Screen().find(".git/"), std::string::npos);
  EXPECT_EQ(ReportedHits(h), 6);
  EXPECT_EQ(CloseAndQuit(h), 0);
  EXPECT_EQ(support::LookUntouched(t), before);
  EXPECT_FALSE(fs::exists(StateHomeOf(t))) << "nothing in the state folder either";
}

// The undo after a tree run, with /S, puts back every file the run changed
// in every folder, each from the backup beside it and in place; an undo
// over the run's mask, without /S, does the whole run again.
TEST(Subfolders, AnUndoTakesBackATreeRunAndAnotherDoesItAgain) {
  TempDir top;
  const std::string& t = top.path();
  fs::create_directories(t + "/letters/2024");
  const std::map<std::string, std::string> old = {
      {"A.TXT", "Dear abc,\r\n"},
      {"B.TXT", "nothing here\r\n"},
      {"letters/NOTE.TXT", "abc and ABC\r\n"},
      {"letters/OLD.BAK", "an earlier backup with abc\r\n"},
      {"letters/2024/JAN.TXT", FixtureText(3, 5'000, 2)},
  };
  for (const auto& [name, text] : old) top.Write(name, text);
  const char* changed[] = {"A.TXT", "letters/NOTE.TXT", "letters/2024/JAN.TXT"};
  const auto backupOf = [](const std::string& name) { return name.substr(0, name.size() - 3) + "BAK"; };
  HarnessOptions options;
  options.cwd = t;
  {
    TerminalHarness h({WISSELMAX_BIN, "/s", "/f"}, options);
    ASSERT_TRUE(StartRun(h, Road{"abc", "xyz", "*.TXT"}));
    ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();
    ASSERT_EQ(CloseAndQuit(h), 0);
  }
  std::map<std::string, ino_t> inodes;
  for (const char* name : changed) {
    ASSERT_EQ(top.Read(name), Replaced(old.at(name), "abc", "xyz")) << name;
    struct stat info {};
    ASSERT_EQ(stat((t + "/" + name).c_str(), &info), 0);
    inodes[name] = info.st_ino;
  }

  for (const std::vector<std::string>& undo : {std::vector<std::string>{"/S", "/U", "/f"}, {"/u", "*.TXT", "/f"}}) {
    const bool back = undo[0] == "/S";
    std::vector<std::string> argv{WISSELMAX_BIN};
    argv.insert(argv.end(), undo.begin(), undo.end());
    TerminalHarness h(argv, options);
    ASSERT_EQ(WaitRunEnd(h, 30000), RunEnd::kReport) << h.Screen();
    EXPECT_EQ(h.Text(4, 36, 6), "\u2500 Undo");
    for (const char* name : changed) EXPECT_EQ(StatusOf(h, name), kCheckMark) << name << "\n" << h.Screen();
    EXPECT_EQ(h.Text(8, 17, 27), "        Files put back :  3") << h.Screen();
    ASSERT_EQ(CloseAndQuit(h), 0);
    for (const char* name : changed) {
      const std::string runs = Replaced(old.at(name), "abc", "xyz");
      EXPECT_EQ(top.Read(name), back ? old.at(name) : runs) << name;
      EXPECT_EQ(top.Read(backupOf(name)), back ? runs : old.at(name)) << name;
      struct stat info {};
      EXPECT_EQ(stat((t + "/" + name).c_str(), &info), 0);
      EXPECT_EQ(info.st_ino, inodes[name]) << name << " put back in place";
    }
    EXPECT_EQ(top.Read("B.TXT"), old.at("B.TXT"));
    EXPECT_FALSE(top.Exists("B.BAK"));
    EXPECT_EQ(top.Read("letters/OLD.BAK"), old.at("letters/OLD.BAK"));
    EXPECT_FALSE(top.Exists("TEMP.$$$"));
  }
}

}  // namespace
