#include "engine/journal/run_manifest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/files/own_files.h"
#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

using testing::ReadFile;
using testing::StateHome;
using testing::TempDir;
namespace fs = std::filesystem;

// A manifest of names as odd as file systems allow.
RunManifest Odd() {
  RunManifest m;
  m.folder = {"/home/ann/brieven 2026", 2049, 1234, 0xfeedULL, true};
  m.files = {{"A.TXT", 10, 0xabc, "A.BAK", 12, 0xdef},
             {"r\xC3\xA9sum\xC3\xA9 1:2\nend 0\n", 0, 0, "r\xC3\xA9sum\xC3\xA9 1:2\nend 0\n.BAK", 1, 1},
             {"100%", 5, 6, "100%.BAK", 7, 8},
             {"letters/2024/JAN.TXT", 9, 10, "JAN.BAK", 11, 12}};
  return m;
}

TEST(RunManifest, WhatIsWrittenIsReadBackAndNothingElseIs) {
  const std::string text = EncodeManifest(Odd());
  EXPECT_EQ(DecodeManifest(text), Odd());
  // Cut short anywhere, one byte changed anywhere: not taken.
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    ASSERT_FALSE(DecodeManifest(text.substr(0, cut))) << "cut at " << cut;
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    std::string changed = text;
    changed[at] ^= 0x01;
    ASSERT_FALSE(DecodeManifest(changed)) << "changed at " << at;
  }
  // Sums made whole again, but names that no run of ours writes.
  const auto with = [](const std::function<void(ManifestEntry&)>& change) {
    RunManifest m = Odd();
    change(m.files[0]);
    return EncodeManifest(m);
  };
  // A path below the folder only as a walk makes one: plain names, the
  // backup's beside the last.
  for (const char* path : {"../A.TXT", "..", "/A.TXT", "letters//A.TXT", "letters/./A.TXT", "letters/../A.TXT",
                           "letters/", "./A.TXT"}) {
    EXPECT_FALSE(DecodeManifest(with([&](ManifestEntry& e) { e.name = path; }))) << path;
  }
  EXPECT_FALSE(DecodeManifest(with([](ManifestEntry& e) { e.backup = "B.BAK"; })));
  EXPECT_FALSE(DecodeManifest(with([](ManifestEntry& e) { e.backup = "../A.BAK"; })));
  EXPECT_FALSE(DecodeManifest(with([](ManifestEntry& e) {
    e.name = "letters/A.TXT";
    e.backup = "letters/A.BAK";
  })));
  RunManifest relative = Odd();
  relative.folder.path = "brieven";
  EXPECT_FALSE(DecodeManifest(EncodeManifest(relative)));
}

TEST(RunManifest, AFolderIsKnownByItsPathAndWhatLastsOfItsNumbers) {
  const FolderIdentity kept{"/media/stick/letters", 2049, 77, 0x5555aaaaULL, true};
  struct Case {
    const char* what;
    std::function<void(FolderIdentity&)> change;
    bool same;
  };
  const Case cases[] = {
      {"the same", [](FolderIdentity&) {}, true},
      {"another path", [](FolderIdentity& f) { f.path += "2"; }, false},
      {"another directory there", [](FolderIdentity& f) { f.inode = 78; }, false},
      {"back on another device", [](FolderIdentity& f) { f.device = 2065; }, true},
      {"another disk on that device", [](FolderIdentity& f) { f.fileSystem = 0x1234; }, false},
  };
  for (const Case& c : cases) {
    FolderIdentity now = kept;
    c.change(now);
    EXPECT_EQ(SameFolder(kept, now), c.same) << c.what;
  }
  // A file system whose identity is its device number, and which numbers
  // its files anew at each mount (FAT): the path on that device.
  const FolderIdentity fat{"/media/stick", 2049, 5, 2049, false};
  FolderIdentity remounted = fat;
  remounted.inode = 9;
  EXPECT_TRUE(SameFolder(fat, remounted));
  remounted.device = remounted.fileSystem = 2065;
  EXPECT_FALSE(SameFolder(fat, remounted));
}

class KeptManifest : public ::testing::Test {
 protected:
  FolderIdentity Here() const {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const FolderIdentity identity = IdentityOf(fd, folder);
    close(fd);
    return identity;
  }
  RunManifest Of(const std::string& name) const { return {Here(), {{name, 1, 2, MakeBackupName(name), 3, 4}}}; }
  std::string Path() const { return state.Journals() + "/" + ManifestNameOf(folder); }

  TempDir dir;
  const std::string folder = fs::canonical(dir.Path("")).string();
  StateHome state{dir.Path(".state")};
};

TEST_F(KeptManifest, TheNextOneReplacesItAndOnlyItsOwnerReadsIt) {
  EXPECT_FALSE(ManifestOf(Here()));
  ASSERT_TRUE(KeepManifest(Of("A.TXT")));
  ASSERT_TRUE(KeepManifest(Of("B.TXT")));
  EXPECT_EQ(ManifestOf(Here()), Of("B.TXT"));
  EXPECT_EQ(testing::BitsOf(Path()), 0600u);
  EXPECT_EQ(testing::BitsOf(state.Journals()), 0700u);
  EXPECT_FALSE(testing::Exists(ManifestDraftName(Path())));
  // Another folder under the same path is not the one the run was in.
  fs::rename(folder, folder + ".old");
  fs::create_directory(folder);
  EXPECT_FALSE(ManifestOf(Here()));
  fs::remove(folder);
  fs::rename(folder + ".old", folder);
  EXPECT_TRUE(ManifestOf(Here()));
}

TEST_F(KeptManifest, OneThatAnotherUserCouldHaveWrittenIsNotRead) {
  ASSERT_TRUE(KeepManifest(Of("A.TXT")));
  struct Case {
    const char* what;
    std::function<void()> make, undo;
    bool root = false;
  };
  const std::string path = Path(), journals = state.Journals(), link = journals + "/other";
  const Case cases[] = {
      {"writable by its group", [&] { chmod(path.c_str(), 0620); }, [&] { chmod(path.c_str(), 0600); }},
      {"with a second name", [&] { EXPECT_EQ(::link(path.c_str(), link.c_str()), 0); }, [&] { unlink(link.c_str()); }},
      {"another user's", [&] { EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0); },
       [&] { EXPECT_EQ(chown(path.c_str(), geteuid(), getegid()), 0); }, true},
      {"in a state folder others may write into", [&] { chmod(journals.c_str(), 01777); },
       [&] { chmod(journals.c_str(), 0700); }},
  };
  for (const Case& c : cases) {
    if (c.root && !testing::RunningAsRoot()) continue;
    c.make();
    EXPECT_FALSE(ManifestOf(Here())) << c.what;
    c.undo();
    EXPECT_TRUE(ManifestOf(Here())) << c.what;
  }
}

}  // namespace
}  // namespace engine
