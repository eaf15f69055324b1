#include "engine/backup_commit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "engine/status_texts.h"
#include "process_fixture.h"

namespace engine {
namespace {

using testing::BitsOf;
using testing::Exists;
using testing::ReadFile;
using testing::StatOf;
using testing::WriteFile;

TEST(WorkSpaceFits, ThresholdIsFiveBytesAfterKCopies) {
  struct Case {
    std::uint64_t freeBytes;
    int k;
    std::uint64_t size;
    bool fits;
  };
  for (const Case c : {Case{100'000, 2, 50'000, false},
                       {100'004, 2, 50'000, false},
                       {100'005, 2, 50'000, true},
                       {50'005, 1, 50'000, true},
                       {50'004, 1, 50'000, false},
                       {5, 1, 0, true},
                       {4, 1, 0, false},
                       {0, 2, 0, false},
                       // Exactly the widened single-precision 0.005: it fits, as it would not against 0.005.
                       {8'000'000'005ull, 2, 4'000'000'000ull, true},
                       {8'000'000'004ull, 2, 4'000'000'000ull, false}}) {
    EXPECT_EQ(WorkSpaceFits(c.freeBytes, c.k, c.size), c.fits) << c.freeBytes << " " << c.k << " " << c.size;
  }
}

TEST(MakeBackupName, ReplacesTheExtensionOfTheFilesOwnName) {
  struct Case {
    const char* full;
    const char* backup;
  };
  for (const Case c : {Case{"C:/TEXTS/LETTER.TXT", "C:/TEXTS/LETTER.BAK"},
                       {"C:/TEXTS/README", "C:/TEXTS/README.BAK"},
                       {"../notes.txt", "../notes.BAK"},
                       {"./a.b.c", "./a.b.BAK"},
                       {"dir.d/file", "dir.d/file.BAK"},
                       {"x.", "x.BAK"},
                       {"LETTER.TXT", "LETTER.BAK"},
                       {"/tmp/.profile", "/tmp/.profile.BAK"}}) {
    EXPECT_EQ(MakeBackupName(c.full), c.backup) << c.full;
  }
}

class Commit : public testing::ProcessFixture {
 protected:
  void ExpectUntouched() {
    EXPECT_EQ(ReadFile(letter), kOldText);
    EXPECT_EQ(StatOf(letter).st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(hits, 0);
  }
};

TEST_F(Commit, FailuresBeforeTheOverwriteLeaveTheFileAsItWas) {
  struct Case {
    const char* what;
    sys::Call call;
    std::string path;
    int nth;
    std::string_view status;
  };
  for (const Case& c :
       {Case{"backup write", sys::Call::Write, ".LETTER.BAK.new", 1, status::kBackupFailed},
        {"backup short write, then full disk", sys::Call::Write, ".LETTER.BAK.new", 2, status::kBackupFailed},
        {"backup flush", sys::Call::Sync, ".LETTER.BAK.new", 1, status::kBackupFailed},
        {"backup naming", sys::Call::Rename, ".LETTER.BAK.new", 1, status::kBackupFailed},
        {"backup's directory flush", sys::Call::Sync, ".", 1, status::kBackupFailed},
        {"work file flush", sys::Call::Sync, "TEMP.$$$", 1, status::kWriteFailed},
        {"file not writable", sys::Call::Open, "LETTER.TXT", 2, status::kReadOnly}}) {
    StartAgain();
    const std::string earlier = "an earlier backup\r\n";
    WriteFile(backup, earlier);
    testing::FailureScope failures;
    if (c.nth == 2 && c.call == sys::Call::Write) failures.ShortWrite(c.path);
    failures.Fail(c.call, c.path,
                  c.call == sys::Call::Open    ? EACCES
                  : c.call == sys::Call::Write ? ENOSPC
                                               : EIO,
                  c.nth);
    Process();
    EXPECT_EQ(Status(static_cast<int>(c.status.size())), c.status) << c.what;
    EXPECT_EQ(StatusAttr(), 0x7C) << c.what;
    ExpectUntouched();
    EXPECT_FALSE(Exists(dir.Path("TEMP.$$$"))) << c.what;
    // The backup name never holds a cut copy, and no hidden copy is left.
    const std::string left = ReadFile(backup);
    EXPECT_TRUE(left == earlier || left == kOldText) << c.what;
    EXPECT_FALSE(Exists(dir.Path(".LETTER.BAK.new"))) << c.what;
  }
}

TEST_F(Commit, ANameOfTheLongestLengthGetsItsBackup) {
  const std::string stem(251, 'L');
  WriteFile(dir.Path(stem + ".TXT"), kOldText);
  ProcessFile("abc", "xyz", stem + ".TXT", stem + ".TXT", hits, screen::kTrue);
  EXPECT_EQ(ReadFile(dir.Path(stem + ".TXT")), kNewText);
  EXPECT_EQ(ReadFile(dir.Path(stem + ".BAK")), kOldText);
}

TEST_F(Commit, AFailedOverwriteIsRestoredFromTheBackup) {
  for (const sys::Call call : {sys::Call::Write, sys::Call::Truncate, sys::Call::Sync}) {
    StartAgain();
    testing::FailureScope failures;
    failures.Fail(call, "LETTER.TXT", EIO);
    Process();
    EXPECT_EQ(Status(static_cast<int>(status::kRestored.size())), status::kRestored);
    ExpectUntouched();
    EXPECT_EQ(ReadFile(backup), kOldText);
  }
}

TEST_F(Commit, WhenTheRestoreFailsTooTheBackupHoldsTheOldText) {
  testing::FailureScope failures;
  failures.Fail(sys::Call::Write, "LETTER.TXT", EIO, 1);
  failures.Fail(sys::Call::Write, "LETTER.TXT", EIO, 2);
  Process();
  EXPECT_EQ(Status(static_cast<int>(status::kOldTextInBackup.size())), status::kOldTextInBackup);
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_EQ(hits, 0);
}

TEST_F(Commit, WithoutABackupAFailedOverwriteKeepsTheNewTextUnderAFreshName) {
  for (const char* kept : {"TEMP0001.NEWBAK", "TEMP0002.NEWBAK"}) {
    StartAgain();
    testing::FailureScope failures;
    failures.Fail(sys::Call::Write, "LETTER.TXT", EIO);
    Process("LETTER.TXT", screen::kFalse);
    EXPECT_EQ(Status(41), std::string(status::kNewTextKeptIn) + kept);
    EXPECT_EQ(ReadFile(dir.Path(kept)), kNewText);
    EXPECT_EQ(BitsOf(dir.Path(kept)), 0600u);
    EXPECT_FALSE(Exists(dir.Path("TEMP.$$$")));
    EXPECT_EQ(IsTextFile(kept), screen::kFalse);  // no later run rewrites it
    EXPECT_NE(MakeBackupName("KEPT0001.TXT"), kept);
  }
  // Without a backup the work file's name must be durable before the overwrite.
  StartAgain();
  testing::FailureScope failures;
  failures.Fail(sys::Call::Sync, ".", EIO);
  Process("LETTER.TXT", screen::kFalse);
  EXPECT_EQ(Status(23), status::kWriteFailed);
}

TEST_F(Commit, ANewTextThatDoesNotFitIsNotWritten) {
  testing::FailureScope failures;
  failures.Fail(sys::Call::Reserve, "LETTER.TXT", ENOSPC);
  Process("LETTER.TXT", screen::kTrue, "a much longer replacement");
  EXPECT_EQ(Status(31), status::kNoSpaceForChanges);
  ExpectUntouched();
  EXPECT_EQ(ReadFile(backup), kOldText);
}

TEST_F(Commit, BackupNamesThatAreNotPlainFilesAreNeverWrittenThrough) {
  WriteFile(dir.Path("OTHER.TXT"), "someone else's text");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  for (const Case& c : {Case{"a symbolic link", [&] { std::filesystem::create_symlink("OTHER.TXT", backup); }},
                        {"a directory", [&] { mkdir(backup.c_str(), 0755); }},
                        {"a FIFO", [&] { mkfifo(backup.c_str(), 0644); }},
                        {"a hard link to the file itself", [&] { std::filesystem::create_hard_link(letter, backup); }},
                        {"a read-only file", [&] { WriteFile(backup, "ro", 0444); }}}) {
    StartAgain();
    c.make();
    Process();
    EXPECT_EQ(Status(25), status::kBackupFailed) << c.what;
    ExpectUntouched();
    EXPECT_EQ(ReadFile(dir.Path("OTHER.TXT")), "someone else's text");
    rmdir(backup.c_str());
    unlink(backup.c_str());
  }
}

TEST_F(Commit, ABackupOfThisRunIsNeverReplaced) {
  WriteFile(dir.Path("LETTER.DOC"), "abc in the doc\r\n");
  WriteFile(backup, "an old backup\r\n");
  ProcessFile("abc", "xyz", "LETTER.DOC", "LETTER.DOC", hits, screen::kTrue);
  EXPECT_EQ(ReadFile(backup), "abc in the doc\r\n");  // an older backup is replaced
  Process();
  EXPECT_EQ(Status(30), status::kBackupInUse);
  EXPECT_EQ(ReadFile(letter), kOldText);
  EXPECT_EQ(ReadFile(backup), "abc in the doc\r\n");
  EXPECT_EQ(hits, 1);

  RunFileNames("*.*");  // the next run may replace it
  Process();
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText);
}

// The file as it was read, and a work file with its new text.
class CommitDirect : public testing::ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    asRead = StatOf(letter);
    NewWorkFile();
  }
  void TearDown() override { close(work); }
  // The commit deletes the work file it was given, or keeps it.
  void NewWorkFile() {
    if (work >= 0) close(work);
    WriteFile(dir.Path("TEMP.$$$"), kNewText, 0600);
    work = open("TEMP.$$$", O_RDWR);
  }
  CommitOutcome Commit() { return CommitChanges("LETTER.TXT", {kRow, kCol}, true, asRead, work); }
  struct stat asRead {};
  int work = -1;
};

TEST_F(CommitDirect, AFileThatChangedSinceItWasReadIsNeitherRecreatedNorOverwritten) {
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* left;  // what LETTER.TXT holds afterwards; null: absent
  };
  for (const Case& c :
       {Case{"deleted", [&] { unlink(letter.c_str()); }, nullptr},
        {"replaced by another file",
         [&] {
           WriteFile(dir.Path("NEW.TXT"), "other");
           rename(dir.Path("NEW.TXT").c_str(), letter.c_str());
         },
         "other"},
        {"replaced by a link",
         [&] {
           unlink(letter.c_str());
           WriteFile(dir.Path("NEW.TXT"), "other");
           std::filesystem::create_symlink("NEW.TXT", letter);
         },
         "other"},
        {"edited in place", [&] { WriteFile(letter, "edited meanwhile", 0640); }, "edited meanwhile"}}) {
    c.change();
    EXPECT_EQ(Commit(), CommitOutcome::Skipped) << c.what;
    EXPECT_EQ(Status(23), status::kFileChanged) << c.what;
    if (c.left) {
      EXPECT_EQ(ReadFile(letter), c.left) << c.what;
    } else {
      EXPECT_FALSE(Exists(letter)) << c.what;
    }
    EXPECT_FALSE(Exists(backup)) << c.what;
    EXPECT_FALSE(Exists(dir.Path("TEMP.$$$"))) << c.what;
    unlink(letter.c_str());
    unlink(dir.Path("NEW.TXT").c_str());
    WriteFile(letter, kOldText, 0640);
    testing::AgeFile(letter);
    asRead = StatOf(letter);
    NewWorkFile();
  }
}

TEST_F(CommitDirect, AReadOnlyFileIsSkippedWithoutABackup) {
  chmod(letter.c_str(), 0444);
  asRead = StatOf(letter);
  EXPECT_EQ(Commit(), CommitOutcome::Skipped);
  EXPECT_EQ(Status(25), status::kReadOnly);
  EXPECT_EQ(ReadFile(letter), kOldText);
  EXPECT_FALSE(Exists(backup));
}

TEST_F(CommitDirect, AShorterNewTextLeavesNoOldTail) {
  WriteFile(dir.Path("TEMP.$$$"), "short\r\n", 0600);
  EXPECT_EQ(Commit(), CommitOutcome::Committed);
  EXPECT_EQ(ReadFile(letter), "short\r\n");
}

}  // namespace
}  // namespace engine
