#include "engine/files/folder_walk.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/file_selection.h"
#include "engine_test_support.h"
#include "tests/support/deep_folder.h"

namespace engine {
namespace {

using testing::TempDir;
using testing::WriteFile;
using Names = std::vector<std::string>;

// What the walk came to, a folder at a time: its path below the mask's
// folder with the names of its files, or with its errno.
struct Came {
  std::string below;
  Names files;
  int error = 0;
  bool operator==(const Came&) const = default;
};

void PrintTo(const Came& c, std::ostream* out) {
  *out << "\"" << c.below << "\" {";
  for (const std::string& name : c.files) *out << " " << name;
  *out << " }" << (c.error ? " errno " + std::to_string(c.error) : "");
}

std::vector<Came> Walked(const std::string& mask, Reach reach) {
  const MaskParts parts = SplitMask(mask);
  Folder folder = OpenFolder(parts.directory);
  FolderWalk walk(folder, parts.pattern, reach);
  std::vector<Came> came;
  WalkedFolder step;
  while (walk.Next(step)) came.push_back({step.below, step.files, step.error});
  return came;
}

// A tree as users have them: folders that sort before and after the
// files, one named like a file that matches, one empty, a hidden one, and
// links to folders (one of them a loop, one back up the tree).
class Tree : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* folder : {"alpha", "sub", "sub/inner", "sub/.git", "Zed", "dir.txt", ".hidden"}) {
      std::filesystem::create_directory(dir.Path(folder));
    }
    for (const char* file : {"A.TXT", "b.txt", "X.DOC", "alpha/F.TXT", "sub/C.TXT", "sub/inner/D.TXT",
                             "sub/inner/E.doc", "sub/.git/G.TXT", "dir.txt/H.TXT", ".hidden/I.TXT"}) {
      WriteFile(dir.Path(file), "abc\r\n");
    }
    std::filesystem::create_directory_symlink("sub", dir.Path("link"));
    std::filesystem::create_directory_symlink("..", dir.Path("sub/up"));
    std::filesystem::create_symlink("loop", dir.Path("loop"));
  }
  TempDir dir;
};

TEST_F(Tree, TheWalkTakesAFoldersFilesThenItsSubfoldersInNameOrderDepthFirst) {
  const std::vector<Came> tree = {
      {"", {"A.TXT", "b.txt"}},
      {"Zed/", {}},
      {"alpha/", {"F.TXT"}},
      {"dir.txt/", {"H.TXT"}},
      {"sub/", {"C.TXT"}},
      {"sub/inner/", {"D.TXT"}},
  };
  EXPECT_EQ(Walked("*.txt", Reach::kTree), tree);
  EXPECT_EQ(CountMatchingFiles("*.txt", Reach::kTree), 6);
  // The mask's folder alone is what the directory search gives.
  EXPECT_EQ(Walked("*.txt", Reach::kFolder), std::vector<Came>{tree[0]});
  EXPECT_EQ(CountMatchingFiles("*.txt", Reach::kFolder), 2);
  // The mask's own path, through a link too, and the names below it.
  const std::vector<Came> below = {{"", {"C.TXT"}}, {"inner/", {"D.TXT", "E.doc"}}};
  EXPECT_EQ(Walked("sub/*.*", Reach::kTree), below);
  EXPECT_EQ(Walked("link\\", Reach::kTree), below);
  EXPECT_EQ(Walked("nowhere/*.*", Reach::kTree), (std::vector<Came>{{"", {}}}));
  EXPECT_EQ(CountMatchingFiles("*.XYZ", Reach::kTree), 0);
}

// A folder that fails is told where the walk comes to it, and the walk
// goes on past it; the count leaves its files out.
TEST_F(Tree, AFolderThatCannotBeOpenedOrReadIsToldAndPassed) {
  struct Case {
    sys::Call call;
    const char* path;
    int error;
  };
  for (const Case& c : {Case{sys::Call::Open, "./sub", EACCES}, {sys::Call::Open, "./sub", EMFILE},
                        {sys::Call::Open, "./sub", ELOOP}, {sys::Call::ReadDirectory, "./sub/.", EIO},
                        {sys::Call::ReadDirectory, "./sub/.", EACCES}}) {
    testing::FailureScope failures;
    failures.Fail(c.call, c.path, c.error);
    const std::vector<Came> walked = {{"", {"A.TXT", "b.txt"}},
                                      {"Zed/", {}},
                                      {"alpha/", {"F.TXT"}},
                                      {"dir.txt/", {"H.TXT"}},
                                      {"sub/", {}, c.error}};
    EXPECT_EQ(Walked("*.txt", Reach::kTree), walked) << c.path << " " << c.error;
  }
  testing::FailureScope failures;
  failures.Fail(sys::Call::Open, "./alpha", EACCES);
  EXPECT_EQ(CountMatchingFiles("*.txt", Reach::kTree), 5);
  // The mask's own folder fails as in a run over it alone.
  failures.Fail(sys::Call::ReadDirectory, "", EIO);
  EXPECT_EQ(testing::NumberRaised([] { Walked("*.txt", Reach::kTree); }), 57);
}

// A folder mounted once more, for a scope.
class BindMount {
 public:
  BindMount(const std::string& from, const std::string& at) : at_(at) {
    std::filesystem::create_directory(at);
    mounted_ = mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    error_ = errno;
  }
  ~BindMount() {
    if (mounted_) umount2(at_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool Mounted() const { return mounted_; }
  int Error() const { return error_; }

 private:
  std::string at_;
  bool mounted_ = false;
  int error_ = 0;
};

// A folder mounted a second time in the tree (a bind mount) is entered
// where the walk first comes to it, and a mount of the mask's folder below
// it is never entered: the walk does not go round.
TEST_F(Tree, AFolderReachedTwiceIsEnteredOnce) {
  const BindMount copy(dir.Path("sub/inner"), dir.Path("alpha/copy"));
  if (!copy.Mounted()) GTEST_SKIP() << "no bind mounts here: " << std::strerror(copy.Error());
  const BindMount again(dir.path(), dir.Path("sub/again"));
  ASSERT_TRUE(again.Mounted()) << std::strerror(again.Error());
  const std::vector<Came> tree = {
      {"", {"A.TXT", "b.txt"}},  {"Zed/", {}}, {"alpha/", {"F.TXT"}}, {"alpha/copy/", {"D.TXT"}},
      {"dir.txt/", {"H.TXT"}}, {"sub/", {"C.TXT"}},
  };
  EXPECT_EQ(Walked("*.txt", Reach::kTree), tree);
}

// Below a path longer than any system call takes, each folder is still
// opened from the one above it, and named by the path the walk came by:
// a record of a commit there finds the folder again.
TEST(DeepTree, AFolderBelowTheLongestPathIsWalkedAndNamed) {
  TempDir dir;
  const support::DeepFolder deep(dir.path(), std::string(250, 'd'), 20);
  ASSERT_GT(deep.Path().size(), static_cast<std::size_t>(PATH_MAX));
  deep.Write("DEEP.TXT", "abc\r\n");
  Folder folder = OpenFolder("");
  FolderWalk walk(folder, "*.TXT", Reach::kTree);
  WalkedFolder step;
  while (walk.Next(step) && step.files.empty()) {
    ASSERT_EQ(step.error, 0) << step.below.size();
  }
  EXPECT_EQ(step.below, deep.Below());
  EXPECT_EQ(step.files, Names{"DEEP.TXT"});
  EXPECT_EQ(folder.absolute, deep.Path());
  const UniqueFd again = OpenAbsoluteFolder(folder.absolute);
  ASSERT_TRUE(again.Valid()) << std::strerror(errno);
  EXPECT_TRUE(SameFile(testing::StatOf("/proc/self/fd/" + std::to_string(again.Get()) + "/DEEP.TXT"),
                       testing::StatOf("/proc/self/fd/" + std::to_string(deep.Fd()) + "/DEEP.TXT")));
  EXPECT_FALSE(OpenAbsoluteFolder(folder.absolute + "/none").Valid());
  EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace engine
