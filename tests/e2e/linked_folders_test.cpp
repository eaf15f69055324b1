// Folders reached through symbolic links, as a shell user has them: a mask
// through a link to its folder or through a link in the middle of its
// path, and a current folder entered through a link. The files are changed
// and backed up in the folder itself, the links stay as they were, and a
// file torn by a kill there is put right by the next start even when the
// link has gone meanwhile.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "tests/e2e/campaign_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;

// data/real holds the files; "link" leads to data/real, "mid" to data.
class LinkedFolders {
 public:
  LinkedFolders() {
    fs::create_directories(top.path() + "/data/real");
    for (const char* name : {"A.TXT", "B.TXT"}) {
      old[name] = FixtureText(static_cast<unsigned>(name[0]), 3'000, 2);
      WriteFile(Real(name), old[name]);
    }
    fs::create_directory_symlink("data/real", top.path() + "/link");
    fs::create_directory_symlink("data", top.path() + "/mid");
  }
  std::string Real(const std::string& name) const { return top.path() + "/data/real/" + name; }
  // Beneath the top folder, with the records outside it.
  HarnessOptions StartingIn(const std::string& cwd) const {
    HarnessOptions options;
    options.cwd = top.path() + (cwd.empty() ? "" : "/" + cwd);
    options.stateHome = StateHomeOf(top.path());
    return options;
  }

  TempDir top;
  std::map<std::string, std::string> old;
};

struct Route {
  const char* name;
  const char* cwd;  // beneath the top folder
  const char* mask;
};

void PrintTo(const Route& r, std::ostream* out) { *out << r.name; }

class ThroughALink : public ::testing::TestWithParam<Route> {};

TEST_P(ThroughALink, ChangesAndBacksUpTheFilesInTheFolderItself) {
  const Route& r = GetParam();
  const LinkedFolders folders;
  std::map<std::string, std::string> expected = Snapshot(folders.top.path());
  for (const auto& [name, text] : folders.old) {
    expected["data/real/" + name] = Replaced(text, "abc", "WXYZ");
    expected["data/real/" + name.substr(0, 2) + "BAK"] = text;
  }
  TerminalHarness h({WISSELMAX_BIN}, folders.StartingIn(r.cwd));
  ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", r.mask}));
  ASSERT_EQ(WaitRunEnd(h, 20000), RunEnd::kReport);
  for (const auto& file : folders.old) EXPECT_EQ(StatusOf(h, file.first), kCheckMark) << file.first;
  EXPECT_EQ(CloseAndQuit(h), 0);
  // Nothing else is written, the links included, and the work file is gone.
  EXPECT_EQ(Snapshot(folders.top.path()), expected);
  EXPECT_EQ(fs::read_symlink(folders.top.path() + "/link"), "data/real");
  std::printf("route: %s\n", r.name);
}

INSTANTIATE_TEST_SUITE_P(Routes, ThroughALink,
                         ::testing::Values(Route{"ALinkToTheFolder", "", "link/*.TXT"},
                                           Route{"ALinkToTheFolderWithASeparator", "", "link\\"},
                                           Route{"ALinkInTheMiddleOfThePath", "", "mid/real/*.TXT"},
                                           Route{"ACurrentFolderReachedThroughALink", "link", "*.TXT"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The record of a file's commit names the folder as it was opened, so the
// next start finds the file after the link that led there is removed.
TEST(LinkedFolder, AFileTornThroughALinkIsPutRightWhenTheLinkHasGone) {
  const LinkedFolders folders;
  // Large enough to be overwritten in several writes.
  const std::string text = FixtureText(3, 2'000'000, 5);
  const std::string torn = folders.Real("C.TXT");
  WriteFile(torn, text);
  {
    // Killed after the first write into the file: its record is out, its
    // first block new.
    TerminalHarness h({Host("campaign_tracer"), "--kill-at", "commit:2", "--", WISSELMAX_BIN}, folders.StartingIn(""));
    ASSERT_TRUE(StartRun(h, Road{"abc", "WXYZ", "link/C.TXT"}));
    ASSERT_TRUE(h.WaitExit(30000).has_value());
  }
  ASSERT_NE(ReadFile(torn), text) << "the kill came before the overwrite";
  fs::remove(folders.top.path() + "/link");

  TerminalHarness h({WISSELMAX_BIN}, folders.StartingIn(""));
  const std::optional<std::string> box = PassRecovery(h);
  ASSERT_TRUE(box) << "no word of the interrupted run";
  EXPECT_NE(box->find("1 file given back the old text from the backup:"), std::string::npos) << *box;
  EXPECT_NE(box->find(fs::canonical(torn).string()), std::string::npos) << *box;
  EXPECT_EQ(ReadFile(torn), text);
  h.Send("\x1b");
  EXPECT_EQ(h.WaitExit(), 0);
}

}  // namespace
