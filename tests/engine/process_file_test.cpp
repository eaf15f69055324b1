/*
 * Runs ProcessFile on real files in a temporary directory and compares what it returns or raises
 * with what is left on disk. The fixture lays out an aged LETTER.TXT holding three hits before
 * each test; a test then bends one condition, calls Process, and reads back bytes, permission
 * bits, times and leftovers. System errors are injected by a FailureScope for as long as it lives.
 * `hits` and `progress` add up over calls until NewRun clears them, and what a run cleans up at
 * its end can only be checked after EndRun.
 */
#include "engine/internal/process_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "process_fixture.h"

namespace engine {
namespace {

using testing::BitsOf;
using testing::Exists;
using testing::NumberRaised;
using testing::ReadFile;
using testing::StatOf;
using testing::WriteFile;

class ProcessFileTest : public testing::ProcessFixture {};

TEST_F(ProcessFileTest, RewritesAFileWithHitsAndKeepsItsBackup) {
  // Read before the run, since the overwrite replaces the aged time that both the letter and its
  // backup are compared with.
  const struct stat before = StatOf(letter);
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(letter), kNewText);
  // The old text holds "abc" twice and "ABC" once, so a count of 3 also shows that the search
  // ignores case.
  EXPECT_EQ(hits, 3);
  EXPECT_GT(progress.turns, 0);
  EXPECT_EQ(progress.writings, 1);
  // The file keeps its inode and permission bits; only bytes and time change.
  const struct stat after = StatOf(letter);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(BitsOf(letter), 0640u);
  // Whole seconds are enough here because the fixture has aged the file; with a fresh one both
  // times could fall in the same second.
  EXPECT_GT(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // The backup is the old file: bytes, permission bits and time.
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_EQ(BitsOf(backup), 0640u);
  EXPECT_EQ(StatOf(backup).st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_FALSE(Exists(dir.Path(".LETTER.BAK.new")));
  // The run holds its work file until it is destroyed, so the check for TEMP.$$$ has to follow
  // this call.
  EndRun();
  EXPECT_FALSE(Exists(dir.Path("TEMP.$$$")));
}

TEST_F(ProcessFileTest, WithoutBackupsNoBackupIsTouchedAndNoCopyKept) {
  StartAgain(false);
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_FALSE(Exists(backup));
  // The run is still alive here, so it is the commit that has removed the kept copy, not the run's
  // end.
  EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK")));
}

TEST_F(ProcessFileTest, AFileWithoutHitsIsLeftAlone) {
  struct Case {
    std::string text;
    bool spins;  // an empty text reads no block: no spinner shows
  };
  // The explicit length keeps the NUL from ending the string: 16 bytes up to the newline, the NUL,
  // 0x1A and 9 more make 27. The "abc" behind 0x1A is no hit, because the text ends at that byte;
  // in the third case it comes first, so the text counts as empty.
  for (const Case& c :
       {Case{std::string("nothing to find\n\0\x1a tail abc", 27), true}, {"", false}, {"\x1A abc", false}}) {
    // Clears the hits and the progress counts, which are compared for each case on its own.
    NewRun();
    WriteFile(letter, c.text, 0640);
    testing::AgeFile(letter);
    EXPECT_EQ(Process(), Outcome::kNoHits) << c.text;
    EXPECT_EQ(ReadFile(letter), c.text);
    EXPECT_EQ(StatOf(letter).st_mtim.tv_sec, 1'000'000'000);
    EXPECT_EQ(progress.turns > 0, c.spins) << c.text;
    EXPECT_EQ(progress.writings, 0);
    EXPECT_FALSE(Exists(backup));
    EXPECT_EQ(hits, 0);
  }
  EXPECT_TRUE(Journals().empty());
}

TEST_F(ProcessFileTest, TheWorkFilesNameIsPassedOverWhateverItsCase) {
  // On a file system that tells case apart this is another file than the run's own TEMP.$$$, so
  // only a comparison of names that ignores case can pass it over.
  WriteFile(dir.Path("temp.$$$"), "abc");
  EXPECT_EQ(Process("temp.$$$"), Outcome::kPassedOver);
  EXPECT_EQ(ReadFile(dir.Path("temp.$$$")), "abc");
  EXPECT_EQ(progress.turns, 0);
}

TEST_F(ProcessFileTest, NoSpaceForTheWorkFileSkipsTheFile) {
  testing::FailureScope failures;
  failures.Fail(sys::Call::Stat, ".", EIO);  // no free space known: none assumed
  EXPECT_EQ(Process(), Outcome::kNoSpaceForWorkFile);
  EXPECT_EQ(ReadFile(letter), kOldText);
  EXPECT_EQ(progress.turns, 0);
}

TEST_F(ProcessFileTest, AFileAnotherRunHoldsIsSkippedUntouched) {
  const int holder = open(letter.c_str(), O_RDONLY);
  // A flock belongs to the open file description, so a second open conflicts with it even within
  // one process; this descriptor can therefore play the other run.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_EQ(Process(), Outcome::kInUse);
  EXPECT_EQ(ReadFile(letter), kOldText);
  EXPECT_EQ(StatOf(letter).st_mtim.tv_sec, 1'000'000'000);
  EXPECT_FALSE(Exists(backup));
  EXPECT_EQ(progress.turns, 0);
  // Closing the only descriptor drops the lock, and the same run can then commit the file it has
  // just skipped.
  close(holder);
  EXPECT_EQ(Process(), Outcome::kCommitted);
}

TEST_F(ProcessFileTest, AFileThatCannotBeLockedIsSkippedUntouched) {
  // None of these means that someone else holds the lock, so the outcome is kWriteFailed and not
  // kInUse.
  for (const int error : {ENOLCK, EINVAL, EIO}) {
    testing::FailureScope failures;
    failures.Fail(sys::Call::Lock, "LETTER.TXT", error);
    EXPECT_EQ(Process(), Outcome::kWriteFailed) << error;
    EXPECT_EQ(ReadFile(letter), kOldText) << error;
    EXPECT_FALSE(Exists(backup)) << error;
  }
}

TEST_F(ProcessFileTest, TotalHitsStopAtTheLargest32BitValue) {
  constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
  // Three hits on top of 2147483646 would give 2147483649, so the total must stop at 2147483647.
  // The second file then adds to a total already full, and both files are still rewritten.
  hits = kMost - 1;
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(hits, kMost);
  WriteFile(dir.Path("MORE.TXT"), kOldText);
  EXPECT_EQ(Process("MORE.TXT"), Outcome::kCommitted);
  EXPECT_EQ(hits, kMost);
}

TEST_F(ProcessFileTest, HardLinksKeepSeeingTheNewText) {
  std::filesystem::create_hard_link(letter, dir.Path("ALIAS.TXT"));
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(dir.Path("ALIAS.TXT")), kNewText);
  EXPECT_EQ(StatOf(letter).st_ino, StatOf(dir.Path("ALIAS.TXT")).st_ino);
  // Two links are the letter and its alias: the text was written in place, and the backup is a
  // copy of its own, not a third link to the same inode.
  EXPECT_EQ(StatOf(letter).st_nlink, 2u);
}

TEST_F(ProcessFileTest, PermissionBitsNeverWiden) {
  chmod(letter.c_str(), 0755);  // a script keeps its execute bits
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(BitsOf(letter), 0755u);
  EXPECT_EQ(BitsOf(backup), 0755u);
}

// The kernel's FAT driver refuses every mode it cannot hold with EPERM and
// keeps no extended attributes: a run there, with a work file left by a
// killed run, commits with what the disk gives and leaves nothing behind.
TEST_F(ProcessFileTest, ADiskThatRefusesEveryModeStillCommitsAndLeavesNothing) {
  for (const bool makeBackups : {true, false}) {
    // The run must end before the stale work file is planted, or its own cleanup inside StartAgain
    // would remove that file.
    EndRun();
    WriteFile(dir.Path("TEMP.$$$"), "left by a killed run", 0644);
    testing::FailureScope fat;
    for (int nth = 1; nth <= 20; ++nth) fat.Fail(sys::Call::Chmod, "", EPERM, nth);
    fat.Lack(sys::Feature::kAttributes);
    // Started with the failures already armed, so that taking over the stale work file meets the
    // refused modes too.
    StartAgain(makeBackups);
    EXPECT_EQ(Process(), Outcome::kCommitted) << makeBackups;
    EXPECT_EQ(ReadFile(letter), kNewText);
    EXPECT_EQ(ReadFile(backup), makeBackups ? kOldText : "");
    if (makeBackups) {
      EXPECT_EQ(StatOf(backup).st_mtim.tv_sec, 1'000'000'000);
    }
    EndRun();
    // Guards against an empty proof: had no chmod been asked for, the refusals would have tested
    // nothing.
    EXPECT_GT(sys::ArmedSeen()[0], 0) << "a mode was asked for";
    for (const char* left : {"TEMP.$$$", ".LETTER.TXT.journal", ".LETTER.BAK.new", "TEMP0001.NEWBAK"}) {
      EXPECT_FALSE(Exists(dir.Path(left))) << left;
    }
    EXPECT_TRUE(Journals().empty());
  }
}

TEST_F(ProcessFileTest, StreamsALineLongerThanTheReadBuffer) {
  std::string text, expected;
  for (int i = 0; text.size() < 3'500'000; ++i) {
    const std::string chunk = "line " + std::to_string(i) + (i % 7 == 0 ? " ABC" : " ab c") + "\n";
    text += chunk;
    expected += i % 7 == 0 ? "line " + std::to_string(i) + " xyz\n" : chunk;
  }
  for (const bool makeBackups : {true, false}) {
    NewRun(makeBackups);
    WriteFile(letter, text);
    EXPECT_EQ(Process(), Outcome::kCommitted);
    // That single line has no "\r\n" of its own, so the rewrite adds one at the end.
    EXPECT_EQ(ReadFile(letter), expected + "\r\n");
  }
}

TEST_F(ProcessFileTest, FileErrorsRaiseTheTrapsNumbers) {
  mkdir(dir.Path("FOLDER.TXT").c_str(), 0755);
  // Longer than the 255 bytes that Linux file systems commonly allow for one name.
  const std::string tooLong(300, 'n');
  struct Case {
    const char* what;
    std::string name;
    int number;
  };
  for (const Case& c : {Case{"missing file", "GONE.TXT", 53},
                        {"a file as directory", "LETTER.TXT/A.TXT", 76},
                        {"a directory of that name", "FOLDER.TXT", 75},
                        {"name too long", tooLong, 64}}) {
    EXPECT_EQ(NumberRaised([&] { Process(c.name); }), c.number) << c.what;
  }
  EXPECT_EQ(ReadFile(letter), kOldText);
}

// The run's one open of a file tells the handling what it will meet there:
// a link in the file's place is never followed, the rest raises as before.
TEST_F(ProcessFileTest, TheOneOpenOfAFileIsWhatItsHandlingMeets) {
  // The link points to a file that exists, so an open that followed it would succeed and give
  // kOpen.
  std::filesystem::create_symlink("LETTER.TXT", dir.Path("LINK.TXT"));
  mkdir(dir.Path("FOLDER.TXT").c_str(), 0755);
  using State = InputFile::State;
  struct Case {
    const char* name;
    State state;
    int error;
  };
  for (const Case& c : {Case{"LETTER.TXT", State::kOpen, 0},
                        {"LINK.TXT", State::kBecameLink, 0},
                        {"FOLDER.TXT", State::kNotRegular, 0},
                        {"GONE.TXT", State::kFailed, ENOENT}}) {
    const InputFile input = OpenInputFile(run->folder, c.name);
    EXPECT_EQ(input.state, c.state) << c.name;
    EXPECT_EQ(input.error, c.error) << c.name;
    EXPECT_EQ(input.file.fd.Valid(), c.state == State::kOpen) << c.name;
  }
  InputFile link = OpenInputFile(run->folder, "LINK.TXT");
  // A link is an outcome, not a trap: the file is skipped and the run can go on.
  EXPECT_EQ(ProcessFile(*run, "LINK.TXT", link, hits, progress), Outcome::kFileChanged);
  {
    testing::FailureScope failures;
    failures.Fail(sys::Call::Open, "LETTER.TXT", EIO);
    // The failed open raises nothing yet; its error travels in the InputFile until ProcessFile
    // turns it into a trap.
    InputFile failed = OpenInputFile(run->folder, "LETTER.TXT");
    EXPECT_EQ(failed.error, EIO);
    EXPECT_EQ(NumberRaised([&] { ProcessFile(*run, "LETTER.TXT", failed, hits, progress); }), 57);
  }
  EXPECT_EQ(ReadFile(letter), kOldText);
}

TEST_F(ProcessFileTest, SystemFailuresRaiseTheTrapsNumbers) {
  struct Case {
    const char* what;
    bool makeBackups;
    sys::Call call;
    const char* path;
    int error, number;
  };
  for (const Case& c : {Case{"locked", true, sys::Call::Open, "LETTER.TXT", EAGAIN, 70},
                        {"too many files", true, sys::Call::Open, "LETTER.TXT", EMFILE, 67},
                        {"device error", true, sys::Call::Read, "LETTER.TXT", EIO, 57},
                        {"kept copy not creatable", false, sys::Call::Open, "TEMP0001.NEWBAK", EACCES, 75},
                        {"disk full in the kept copy", false, sys::Call::Write, "TEMP0001.NEWBAK", ENOSPC, 61}}) {
    // Stands outside the failure scope, so that the new run and its files are set up undisturbed.
    // The last two cases go without backups, as only then is a kept copy made.
    StartAgain(c.makeBackups);
    {
      testing::FailureScope failures;
      failures.Fail(c.call, c.path, c.error);
      EXPECT_EQ(NumberRaised([&] { Process(); }), c.number) << c.what;
    }
    EXPECT_EQ(ReadFile(letter), kOldText) << c.what;
    // Looked for before EndRun, so the failed call itself must have removed its partial copy.
    EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK"))) << c.what;
    EndRun();
    // A journal outlives its run only while a record in it is open, so an empty list after EndRun
    // shows that each record was closed.
    EXPECT_TRUE(Journals().empty()) << c.what << ": no record stays open for an untouched file";
  }
}

TEST_F(ProcessFileTest, UnreadableFileRaises75) {
  if (testing::RunningAsRoot()) GTEST_SKIP() << "root reads every file";
  // Here the kernel itself refuses the open, with no injected error; mode 0 shuts out the owner as
  // well.
  chmod(letter.c_str(), 0);
  EXPECT_EQ(NumberRaised([&] { Process(); }), 75);
}

}  // namespace
}  // namespace engine
