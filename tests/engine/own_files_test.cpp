#include "engine/files/own_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "common/vocabulary.h"
#include "engine/file_selection.h"
#include "engine_test_support.h"

namespace engine {
namespace {

using testing::Exists;
using testing::WriteFile;

// A name the program gives a file is one it knows again, and one among the
// user's files is never processed by a later run: hidden, or not text.
TEST(OwnFileNames, EachNameMadeIsRecognisedAndNeverRewritten) {
  const std::string longBackup = std::string(NAME_MAX - 4, 'x') + ".BAK";
  struct Made {
    const char* what;
    std::string name;
    std::function<bool(const std::string&)> recognises;
    bool amongUserFiles;
  };
  for (const Made& m : {
           Made{"backup", MakeBackupName("LETTER.TXT"), [](auto& n) { return IsBackupNameOf(n, "LETTER.TXT"); }, true},
           {"backup of a name without extension", MakeBackupName("README"),
            [](auto& n) { return IsBackupNameOf(n, "README"); }, true},
           {"backup of a hidden name", MakeBackupName(".profile"),
            [](auto& n) { return IsBackupNameOf(n, ".profile"); }, true},
           {"hidden copy", HiddenNameOf("LETTER.BAK"), [](auto& n) { return IsHiddenNameOf(n, "LETTER.BAK"); }, true},
           {"hidden copy of the longest backup", HiddenNameOf(longBackup),
            [&](auto& n) { return IsHiddenNameOf(n, longBackup) && n.size() <= NAME_MAX; }, true},
           {"first kept copy", KeptCopyName(1), [](auto& n) { return IsKeptCopyName(n); }, true},
           {"last kept copy", KeptCopyName(kMostKeptCopies), [](auto& n) { return IsKeptCopyName(n); }, true},
           {"changed copy", ChangedCopyName("a.txt"), [](auto& n) { return n == "a.txt.CHGBAK"; }, true},
           {"last changed copy", ChangedCopyName("a.txt", kMostChangedCopies),
            [](auto& n) { return n == "a.txt.99.CHGBAK"; }, true},
           {"record beside a file", BesideJournalName("LETTER.TXT"), [](auto& n) { return n == ".LETTER.TXT.journal"; },
            true},
           {"journal", FreshJournalName(), [](auto& n) { return IsJournalName(n); }, false},
       }) {
    EXPECT_TRUE(m.recognises(m.name)) << m.what << ": " << m.name;
    if (m.amongUserFiles) {
      EXPECT_TRUE(m.name[0] == '.' || IsTextFile(m.name) == common::kFalse) << m.what << ": " << m.name;
    }
  }
  EXPECT_NE(FreshJournalName(), FreshJournalName());
}

// A record that names anything but what a commit makes is not one of ours.
TEST(OwnFileNames, NearMissesAreNotRecognised) {
  struct Near {
    const char* name;
    std::function<bool(const std::string&)> recognises;
  };
  const auto kept = [](auto& n) { return IsKeptCopyName(n); };
  const auto journal = [](auto& n) { return IsJournalName(n); };
  // The kept-copy cases each break one thing: number zero, three digits, five digits, a letter
  // among the digits, lower case, another ending. LETTER.TXT.BAK fails because a backup name
  // replaces the extension and does not follow it, and letter.bak because the ending is upper case
  // even for a lower-case file.
  for (const Near& n : {
           Near{"TEMP0000.NEWBAK", kept},
           {"TEMP001.NEWBAK", kept},
           {"TEMP10000.NEWBAK", kept},
           {"TEMP00a1.NEWBAK", kept},
           {"temp0001.newbak", kept},
           {"TEMP0001.BAK", kept},
           {"run-.journal", journal},
           {".run-1.journal", journal},
           {".LETTER.TXT.journal", journal},
           {"run-1.journal.BAK", journal},
           {"LETTER.TXT.BAK", [](auto& n) { return IsBackupNameOf(n, "LETTER.TXT"); }},
           {"letter.bak", [](auto& n) { return IsBackupNameOf(n, "letter.txt"); }},
           {".LETTER.BAK", [](auto& n) { return IsHiddenNameOf(n, "LETTER.BAK"); }},
           {"LETTER.BAK.new", [](auto& n) { return IsHiddenNameOf(n, "LETTER.BAK"); }},
       }) {
    EXPECT_FALSE(n.recognises(n.name)) << n.name;
  }
}

// Fills just the three fields the cases vary and leaves the rest zero. The effective user id plus
// one stands for a user other than the one running the test.
struct stat StatWith(mode_t mode, nlink_t links, bool own) {
  struct stat info {};
  info.st_mode = mode;
  info.st_nlink = links;
  info.st_uid = own ? ::geteuid() : ::geteuid() + 1;
  return info;
}

// Which files and folders the program takes for the user's own.
TEST(OwnFileChecks, TrustOnlyWhatTheUserAloneCouldHaveWritten) {
  // The five flags are the expected results, in the order of the checks in the loop below.
  struct Case {
    const char* what;
    struct stat info;
    bool soleOwn, ownPrivate, reusable, privateFolder, onlyUser;
  };
  // Mode 0620 has the group's write bit, so the file is solely owned and reusable but not private.
  // Mode 0400 lacks the owner's write bit, so it is private but not reusable. A second link rules
  // out all three file checks, yet OnlyUserMayWrite still holds, as it goes by owner and write
  // bits. Folders normally have two or more links, so the count is not held against them.
  for (const Case& c : {
           Case{"own file", StatWith(S_IFREG | 0600, 1, true), true, true, true, false, true},
           {"own file others may read", StatWith(S_IFREG | 0644, 1, true), true, true, true, false, true},
           {"own file the group may write", StatWith(S_IFREG | 0620, 1, true), true, false, true, false, false},
           {"own file others may write", StatWith(S_IFREG | 0602, 1, true), true, false, true, false, false},
           {"own read-only file", StatWith(S_IFREG | 0400, 1, true), true, true, false, false, true},
           {"own file with another name", StatWith(S_IFREG | 0600, 2, true), false, false, false, false, true},
           {"another user's file", StatWith(S_IFREG | 0600, 1, false), false, false, false, false, false},
           {"own link", StatWith(S_IFLNK | 0777, 1, true), false, false, false, false, false},
           {"own folder", StatWith(S_IFDIR | 0700, 2, true), false, false, false, true, true},
           {"own folder others may write into", StatWith(S_IFDIR | 0777, 2, true), false, false, false, false, false},
           {"another user's folder", StatWith(S_IFDIR | 0700, 2, false), false, false, false, false, false},
       }) {
    EXPECT_EQ(IsSoleOwnFile(c.info), c.soleOwn) << c.what;
    EXPECT_EQ(IsOwnPrivateFile(c.info), c.ownPrivate) << c.what;
    EXPECT_EQ(IsReusableOwnFile(c.info), c.reusable) << c.what;
    EXPECT_EQ(IsOwnPrivateFolder(c.info), c.privateFolder) << c.what;
    EXPECT_EQ(OnlyUserMayWrite(c.info), c.onlyUser) << c.what;
  }
}

// A name is removed only when the very file under it passes the check:
// never through a link, never a file with another name.
TEST(OwnFileChecks, ANameGoesOnlyWhenItsFilePassesTheCheck) {
  testing::TempDir dir;
  const int at = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  WriteFile(dir.Path("own"), "copy", 0600);
  WriteFile(dir.Path("linked"), "copy", 0600);
  // The hard link raises the file's link count to 2, which IsSoleOwnFile refuses.
  ASSERT_EQ(::link(dir.Path("linked").c_str(), dir.Path("other name").c_str()), 0);
  WriteFile(dir.Path("target"), "copy", 0600);
  // The target would pass the check on its own, so a refusal for this name shows that the link
  // itself was judged.
  ASSERT_EQ(::symlink(dir.Path("target").c_str(), dir.Path("link").c_str()), 0);

  // True means that the name is gone afterwards, not that something was removed, so a missing name
  // counts as success.
  EXPECT_TRUE(RemoveNameIf(at, "missing", IsSoleOwnFile));
  EXPECT_TRUE(RemoveNameIf(at, "own", IsSoleOwnFile));
  EXPECT_FALSE(Exists(dir.Path("own")));
  EXPECT_FALSE(RemoveNameIf(at, "linked", IsSoleOwnFile));
  EXPECT_TRUE(Exists(dir.Path("linked")));
  // Both the link and its target must survive the refusal.
  EXPECT_FALSE(RemoveNameIf(at, "link", IsSoleOwnFile));
  EXPECT_TRUE(Exists(dir.Path("link")));
  EXPECT_TRUE(Exists(dir.Path("target")));
  ::close(at);
}

}  // namespace
}  // namespace engine
