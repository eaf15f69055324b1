#include "common/vocabulary.h"
#include "engine/commit/backup_commit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "engine/file_selection.h"
#include "engine/files/file_services.h"
#include "engine/recovery/recovery.h"
#include "process_fixture.h"
#include "screen/text_screen.h"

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
  // The limit is k times the size plus 5: two copies of 50,000 bytes need 100,005 free, one copy
  // 50,005. An empty file still needs the five bytes.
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

TEST(WorkSpaceAvailable, RoomForTwoCopiesWithBackupsAndOneWithout) {
  // Both skips leave the rule unchecked on such a machine rather than fail it.
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  testing::TempDir dir;
  const testing::SmallDisk disk(dir.Path("small"));
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted";
  // The rule measures the current directory's file system, and the file's
  // size as it says, not the blocks it takes: a sparse file takes none.
  ASSERT_EQ(chdir(dir.Path("small").c_str()), 0);
  WriteFile("FILE.TXT", "");
  const Folder folder = OpenFolder("");
  const std::uint64_t free = DiskFreeBytes();
  // Keeps the unsigned subtractions below from wrapping round.
  ASSERT_GT(free, 1000u);
  struct Case {
    bool makeBackups;
    std::uint64_t size;
    int available;
  };
  // Each pair sits on both sides of the limit. With 1,005 bytes free and backups, 500 fits, as 2 *
  // 500 + 5 is 1,005, and 501 does not. The rounding down of an even free count does not matter:
  // with 1,006 free, 501 would need 1,007.
  for (const Case c : {Case{true, (free - 5) / 2, common::kTrue},
                       {true, (free - 5) / 2 + 1, common::kFalse},
                       {false, free - 5, common::kTrue},
                       {false, free - 4, common::kFalse}}) {
    // truncate moves the size either way without writing a byte, so the free count taken above
    // holds for every case.
    ASSERT_EQ(truncate("FILE.TXT", static_cast<off_t>(c.size)), 0);
    EXPECT_EQ(WorkSpaceAvailable(folder, "FILE.TXT", c.makeBackups), c.available)
        << "backups " << c.makeBackups << ", " << c.size << " of " << free << " bytes free";
  }
}

TEST(MakeBackupName, ReplacesTheExtensionOfTheFilesOwnName) {
  struct Case {
    const char* full;
    const char* backup;
  };
  // Only the last dot of the last path component starts an extension. A dot in a directory's name
  // does not count, nor does one that begins the file's name, so .profile gets .BAK added rather
  // than being replaced by it.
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
  void ExpectUntouched(const char* what = "") {
    EXPECT_EQ(ReadFile(letter), kOldText) << what;
    // A rewrite with the same bytes would still move the modification time, so this also holds a
    // restored file to its old time.
    EXPECT_EQ(StatOf(letter).st_mtim.tv_sec, 1'000'000'000) << what;
    EXPECT_EQ(hits, 0) << what;
  }
  // The run's journal, made by a first commit, so that a failure can be
  // armed on it by name.
  std::string JournalOfTheRun() {
    // Call this after StartAgain and before any failure is armed: its commit must succeed, and its
    // own calls must not use up the count of an armed failure.
    WriteFile(dir.Path("FIRST.TXT"), "abc\r\n");
    EXPECT_EQ(Process("FIRST.TXT"), Outcome::kCommitted);
    // The first commit counted its match, while ExpectUntouched wants none.
    hits = 0;
    return run->journal.OwnName();
  }
};

TEST_F(Commit, FailuresBeforeTheOverwriteLeaveTheFileAsItWas) {
  struct Case {
    const char* what;
    sys::Call call;
    std::string path;  // "" for the run's journal
    // Which call of this kind on this path fails. The file is opened once to be read, so its
    // second open is the one for writing.
    int nth;
    Outcome outcome;
  };
  // The backup is first written and flushed under a hidden name, then renamed over the earlier
  // one, and the directory is flushed. Failures there give kBackupFailed; failures of the journal
  // record give kWriteFailed.
  for (const Case& c :
       {Case{"backup write", sys::Call::Write, ".LETTER.BAK.new", 1, Outcome::kBackupFailed},
        {"backup short write, then full disk", sys::Call::Write, ".LETTER.BAK.new", 2, Outcome::kBackupFailed},
        {"backup flush", sys::Call::Sync, ".LETTER.BAK.new", 1, Outcome::kBackupFailed},
        {"backup naming", sys::Call::Rename, ".LETTER.BAK.new", 1, Outcome::kBackupFailed},
        {"backup's directory flush", sys::Call::Sync, ".", 1, Outcome::kBackupFailed},
        {"record noted", sys::Call::Write, "", 1, Outcome::kWriteFailed},
        {"record made durable", sys::Call::Sync, "", 1, Outcome::kWriteFailed},
        {"file not writable", sys::Call::Open, "LETTER.TXT", 2, Outcome::kReadOnly}}) {
    StartAgain();
    const std::string journal = JournalOfTheRun();
    const std::string earlier = "an earlier backup\r\n";
    WriteFile(backup, earlier);
    {
      testing::FailureScope failures;
      const std::string path = c.path.empty() ? journal : c.path;
      // The first write takes only a part, which forces a second one for the rest; that second
      // write then meets the full disk.
      if (c.nth == 2 && c.call == sys::Call::Write) failures.ShortWrite(path);
      // The error fits the call: EACCES on the open has to end in kReadOnly, while a want of
      // descriptors has an outcome of its own, tested below.
      failures.Fail(c.call, path,
                    c.call == sys::Call::Open    ? EACCES
                    : c.call == sys::Call::Write ? ENOSPC
                                                 : EIO,
                    c.nth);
      EXPECT_EQ(Process(), c.outcome) << c.what;
    }
    ExpectUntouched(c.what);
    // The backup name never holds a cut copy, and no hidden copy is left.
    const std::string left = ReadFile(backup);
    // Which of the two depends on the step: a failed rename leaves the earlier backup, while a
    // directory flush comes after the rename, when the new one is already in place.
    EXPECT_TRUE(left == earlier || left == kOldText) << c.what;
    EXPECT_FALSE(Exists(dir.Path(".LETTER.BAK.new"))) << c.what;
    // The journal belongs to the run and has already served FIRST.TXT, so it is looked for only
    // once the run is over.
    EndRun();
    EXPECT_FALSE(Exists(dir.Path("TEMP.$$$"))) << c.what;
    EXPECT_TRUE(Journals().empty()) << c.what << ": no record stays open for an untouched file";
  }
}

// A run out of descriptors says so, whichever open of the commit met the
// limit, instead of blaming the backup.
TEST_F(Commit, AFileSkippedForWantOfDescriptorsSaysSo) {
  struct Case {
    const char* what;
    std::string path;
    int nth;
  };
  // EMFILE on the second open of the file and on the first of the hidden copy must give the same
  // outcome, though other errors at these places give kReadOnly or kBackupFailed.
  for (const Case& c : {Case{"the file, to be written", "LETTER.TXT", 2}, {"the backup's copy", ".LETTER.BAK.new", 1}}) {
    StartAgain();
    {
      testing::FailureScope failures;
      failures.Fail(sys::Call::Open, c.path, EMFILE, c.nth);
      EXPECT_EQ(Process(), Outcome::kTooManyFiles) << c.what;
    }
    ExpectUntouched(c.what);
    EXPECT_FALSE(Exists(backup)) << c.what;
  }
}

TEST_F(Commit, FailuresBeforeTheOverwriteWithoutABackupLeaveNoCopy) {
  struct Case {
    const char* what;
    const char* path;  // "" for the run's journal
  };
  // Without backups the new text is kept in TEMP0001.NEWBAK while the file is overwritten, so that
  // copy, its directory entry and the record must all be durable first. A failed flush of one of
  // them stops the commit and removes the copy.
  for (const Case& c : {Case{"kept copy's flush", "TEMP0001.NEWBAK"},
                        {"its directory's flush", "."},
                        {"record made durable", ""}}) {
    StartAgain(false);
    const std::string journal = JournalOfTheRun();
    {
      testing::FailureScope failures;
      // An empty path stands for the journal, whose name is known only once the run has made it.
      failures.Fail(sys::Call::Sync, *c.path ? c.path : journal, EIO);
      EXPECT_EQ(Process(), Outcome::kWriteFailed) << c.what;
    }
    ExpectUntouched(c.what);
    EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK"))) << c.what;
    EXPECT_FALSE(Exists(backup)) << c.what;
    EndRun();
    EXPECT_TRUE(Journals().empty()) << c.what;
  }
}

TEST_F(Commit, ANameOfTheLongestLengthGetsItsBackup) {
  // 251 and the four of the extension make 255, the longest name Linux file systems commonly take.
  // A hidden copy named like .LETTER.BAK.new would need 260, so the commit has to manage with
  // another name here.
  const std::string stem(251, 'L');
  WriteFile(dir.Path(stem + ".TXT"), kOldText);
  EXPECT_EQ(Process(stem + ".TXT"), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(dir.Path(stem + ".TXT")), kNewText);
  EXPECT_EQ(ReadFile(dir.Path(stem + ".BAK")), kOldText);
}

TEST_F(Commit, AFailedOverwriteIsRestoredFromTheBackup) {
  // The file's first flush makes its mark durable, before the overwrite.
  for (const auto& [call, nth] : {std::pair{sys::Call::Write, 1}, {sys::Call::Truncate, 1}, {sys::Call::Sync, 2}}) {
    StartAgain();
    // Only a shorter text needs the file cut.
    if (call == sys::Call::Truncate) run->replace = "x";
    {
      testing::FailureScope failures;
      failures.Fail(call, "LETTER.TXT", EIO, nth);
      EXPECT_EQ(Process(), Outcome::kRestored);
    }
    // After a restore the file must have its old time as well as its old bytes, and its matches
    // must not be counted.
    ExpectUntouched();
    EXPECT_EQ(ReadFile(backup), kOldText);
    EndRun();
    EXPECT_TRUE(Journals().empty()) << "the file is whole again: its record is closed";
  }
}

TEST_F(Commit, WhenTheRestoreFailsTooTheBackupHoldsTheOldText) {
  testing::FailureScope failures;
  failures.Fail(sys::Call::Write, "LETTER.TXT", EIO, 1);
  // The second write to the file is the restore's. With both failing, the file's own contents are
  // promised to nobody and not checked; the backup is what counts.
  failures.Fail(sys::Call::Write, "LETTER.TXT", EIO, 2);
  EXPECT_EQ(Process(), Outcome::kOldTextInBackup);
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_EQ(hits, 0);
}

TEST_F(Commit, WithoutABackupAFailedOverwriteKeepsTheNewTextUnderAFreshName) {
  // A name that is taken, by a kept copy or anything else, is never reused.
  WriteFile(dir.Path("TEMP0001.NEWBAK"), "someone's file");
  StartAgain(false);
  testing::FailureScope failures;
  failures.Fail(sys::Call::Write, "LETTER.TXT", EIO);
  EXPECT_EQ(Process(), (FileOutcome{.what = Outcome::kNewTextKeptIn, .kept = "TEMP0002.NEWBAK"}));
  EXPECT_EQ(ReadFile(dir.Path("TEMP0002.NEWBAK")), testing::KeptCopyOf(kOldText, kNewText));
  EXPECT_EQ(BitsOf(dir.Path("TEMP0002.NEWBAK")), 0600u);
  EXPECT_EQ(ReadFile(dir.Path("TEMP0001.NEWBAK")), "someone's file");
  EXPECT_EQ(IsTextFile("TEMP0002.NEWBAK"), common::kFalse);  // no later run rewrites it
  EXPECT_NE(MakeBackupName("TEMP0002.TXT"), "TEMP0002.NEWBAK");
  EXPECT_EQ(hits, 0);
}

TEST_F(Commit, ANewTextThatDoesNotFitIsNotWritten) {
  for (const bool makeBackups : {true, false}) {
    StartAgain(makeBackups, "a much longer replacement");
    testing::FailureScope failures;
    // Room for a longer text is reserved before the overwrite. When that fails the file must be as
    // it was, and none of the copies, hidden, kept or backup, may remain.
    failures.Fail(sys::Call::Reserve, "LETTER.TXT", ENOSPC);
    EXPECT_EQ(Process(), Outcome::kNoSpaceForChanges);
    ExpectUntouched();
    EXPECT_FALSE(Exists(backup));
    EXPECT_FALSE(Exists(dir.Path(".LETTER.BAK.new")));
    EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK")));
  }
}

TEST_F(Commit, BackupNamesThatAreNotPlainFilesAreNeverWrittenThrough) {
  WriteFile(dir.Path("OTHER.TXT"), "someone else's text");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  // Writing through the symbolic link would change OTHER.TXT, and through the hard link the file
  // being saved itself. Each kind must be refused before the file is touched.
  for (const Case& c : {Case{"a symbolic link", [&] { std::filesystem::create_symlink("OTHER.TXT", backup); }},
                        {"a directory", [&] { mkdir(backup.c_str(), 0755); }},
                        {"a FIFO", [&] { mkfifo(backup.c_str(), 0644); }},
                        {"a hard link to the file itself", [&] { std::filesystem::create_hard_link(letter, backup); }},
                        {"a read-only file", [&] { WriteFile(backup, "ro", 0444); }}}) {
    StartAgain();
    c.make();
    EXPECT_EQ(Process(), Outcome::kBackupFailed) << c.what;
    ExpectUntouched(c.what);
    EXPECT_EQ(ReadFile(dir.Path("OTHER.TXT")), "someone else's text");
    // rmdir removes only the directory and unlink only the other kinds; the call that does not fit
    // fails without effect, and the name is free for the next case.
    rmdir(backup.c_str());
    unlink(backup.c_str());
  }
}

TEST_F(Commit, ABackupOfThisRunIsNeverReplaced) {
  WriteFile(dir.Path("LETTER.DOC"), "abc in the doc\r\n");
  WriteFile(backup, "an old backup\r\n");
  // LETTER.DOC and LETTER.TXT share the backup name LETTER.BAK, so the second file of the run
  // would destroy the old text of the first.
  EXPECT_EQ(Process("LETTER.DOC"), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(backup), "abc in the doc\r\n");  // an older backup is replaced
  EXPECT_EQ(Process(), Outcome::kBackupInUse);
  EXPECT_EQ(ReadFile(letter), kOldText);
  EXPECT_EQ(ReadFile(backup), "abc in the doc\r\n");
  // The one match of LETTER.DOC; the skipped file adds none.
  EXPECT_EQ(hits, 1);

  NewRun();  // the next run may replace it
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText);
}

TEST_F(Commit, AFileThatChangedSinceItWasReadIsNeitherRecreatedNorOverwritten) {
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
        {"edited in place", [&] { WriteFile(letter, "edited meanwhile", 0640); }, "edited meanwhile"},
        {"written again within the same second, as long as it was",
         [&] {
           const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 1}};
           utimensat(AT_FDCWD, letter.c_str(), times, 0);
         },
         kOldText},
        {"rewritten at its length, its time set back as cp -p does",
         [&] {
           WriteFile(letter, kNewText, 0640);
           testing::AgeFile(letter);
         },
         kNewText}}) {
    for (const bool makeBackups : {true, false}) {
      unlink(letter.c_str());
      StartAgain(makeBackups);
      progress.onWriting = c.change;  // between the reading and the commit
      EXPECT_EQ(Process(), Outcome::kFileChanged) << c.what;
      if (c.left) {
        EXPECT_EQ(ReadFile(letter), c.left) << c.what;
      } else {
        EXPECT_FALSE(Exists(letter)) << c.what;
      }
      EXPECT_FALSE(Exists(backup)) << c.what;
      EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK"))) << c.what;
      unlink(dir.Path("NEW.TXT").c_str());
    }
  }
}

// Another program appends to the file or cuts it while its new text goes
// in: what it appended stays, the whole old text (without backups the new
// one) comes before it, and the file gets no check mark.
TEST_F(Commit, AFileAnotherProgramChangesDuringItsOverwriteKeepsWhatItWrote) {
  const std::string appended = "a line from another program\r\n";
  std::string old, fresh;
  // Long enough for the overwrite to take several blocks.
  while (old.size() < (std::size_t{3} << 20)) {
    old += kOldText;
    fresh += kNewText;
  }
  struct Case {
    const char* what;
    bool makeBackups;
    bool cut;  // cut to nothing halfway instead of appended to
    std::string after;
  };
  const Case cases[] = {
      {"appended to, with backups", true, false, old + appended},
      {"cut halfway, with backups", true, true, old},
      {"appended to, without backups", false, false, fresh + appended},
  };
  for (const Case& c : cases) {
    // How many blocks the passes read: with backups the overwrite's pass is
    // the second half of them; without, the kept copy's is all of them and
    // comes just before the overwrite.
    StartAgain(c.makeBackups);
    WriteFile(letter, old, 0640);
    ASSERT_EQ(Process(), Outcome::kCommitted);
    // A first, undisturbed commit counts the ticks, so that the second one can be disturbed at a
    // known point of the same work.
    const int ticks = progress.ticks;
    StartAgain(c.makeBackups);
    WriteFile(letter, old, 0640);
    // If the measured run had 16 ticks, with backups the overwrite would take 9 to 16 and the
    // change come at 12, in its middle. Without backups it comes at 16, the last block of the kept
    // copy, right before the overwrite begins.
    const int at = c.makeBackups ? ticks * 3 / 4 : ticks;
    progress.onTick = [&] {
      // Compared for equality, so the change is made once however many ticks follow.
      if (progress.ticks != at) return;
      if (c.cut) {
        EXPECT_EQ(truncate(letter.c_str(), 0), 0);
        return;
      }
      // O_APPEND puts the line at the end the file has at that moment, as a program adding to a
      // log would.
      const int fd = open(letter.c_str(), O_WRONLY | O_APPEND);
      EXPECT_EQ(write(fd, appended.data(), appended.size()), static_cast<ssize_t>(appended.size()));
      close(fd);
    };
    EXPECT_EQ(Process(), Outcome::kChangedMeanwhile) << c.what;
    // After the cut the whole old text is back, taken from the backup; in the other cases the
    // appended line follows a whole text.
    EXPECT_TRUE(ReadFile(letter) == c.after) << c.what;
    if (c.makeBackups) {
      EXPECT_TRUE(ReadFile(backup) == old) << c.what;
    }
    EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK"))) << c.what;
    // The unlink succeeds only if LETTER.TXT.CHGBAK is there, so it checks for the copy and clears
    // it away for the next case.
    EXPECT_EQ(unlink(dir.Path("LETTER.TXT.CHGBAK").c_str()), 0) << c.what << ": what it held is kept";
    EndRun();
    // Recovery finds nothing to do: the record was closed although the commit did not end as
    // planned.
    EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << c.what << ": its record closed";
  }
}

// A flush that fails at any step of a commit's end, after the file itself
// was flushed with its new text: the file gets no check mark, its status
// says that its new text is in it, and its record stays open until the
// next start (or, beside the file, the next run) settles it, with nothing
// left behind.
TEST_F(Commit, AFlushFailingAtTheEndOfACommitLeavesItToTheNextStart) {
  struct Case {
    const char* what;
    bool makeBackups;
    bool marks;  // false: the file system keeps none, and the record goes beside the file
    sys::Call call;
    const char* path;  // the last such call of a commit fails
  };
  for (const Case& c : {Case{"the file's flush after its mark goes", true, true, sys::Call::Sync, "LETTER.TXT"},
                        {"the same without backups", false, true, sys::Call::Sync, "LETTER.TXT"},
                        {"the mark's removal", true, true, sys::Call::Attribute, "LETTER.TXT"},
                        {"the kept copy's removal", false, true, sys::Call::Unlink, "TEMP0001.NEWBAK"},
                        {"the flush of its folder", false, true, sys::Call::Sync, "."},
                        {"the removal of the record beside the file", true, false, sys::Call::Unlink,
                         ".LETTER.TXT.journal"},
                        {"the flush of its folder", true, false, sys::Call::Sync, "."},
                        {"the same without backups", false, false, sys::Call::Sync, "."}}) {
    const std::string what = std::string(c.what) + (c.makeBackups ? ", with backups" : ", without");
    testing::FailureScope failures;
    if (!c.marks) failures.Lack(sys::Feature::kAttributes);
    StartAgain(c.makeBackups);
    sys::StartRecording();
    ASSERT_EQ(Process(), Outcome::kCommitted) << what;
    sys::StopRecording();
    const auto calls = std::count_if(sys::Recorded().begin(), sys::Recorded().end(), [&](const sys::CallEntry& e) {
      return e.call == c.call && (e.file == c.path || e.file.ends_with(std::string("/") + c.path));
    });
    ASSERT_GT(calls, 0) << what;

    StartAgain(c.makeBackups);
    failures.Fail(c.call, c.path, EIO, static_cast<int>(calls));
    EXPECT_EQ(Process(), (FileOutcome{Outcome::kNewTextInFile, 3})) << what;
    sys::Disarm();
    EXPECT_EQ(hits, 3) << what << ": its hits are made";
    EXPECT_EQ(ReadFile(letter), kNewText) << what;
    EndRun();
    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_TRUE(report.unresolved.empty() && report.changed.empty()) << what;
    NewRun(c.makeBackups);
    EXPECT_EQ(Process(), Outcome::kNoHits) << what;
    EndRun();
    EXPECT_EQ(ReadFile(letter), kNewText) << what;
    if (c.makeBackups) {
      EXPECT_EQ(ReadFile(backup), kOldText) << what;
    }
    EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK"))) << what;
    EXPECT_FALSE(Exists(dir.Path(".LETTER.TXT.journal"))) << what;
    EXPECT_TRUE(Journals().empty()) << what;
  }
}

// Without backups the new text goes to a kept copy beside the work file
// first: a file whose size has no room there is skipped before anything is
// written, however large it is (the space rule's sum wraps at 4 GiB).
TEST_F(Commit, WithoutBackupsAFileWhoseCopyHasNoRoomIsSkipped) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const testing::SmallDisk disk(dir.Path("small"));
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted";
  // 4 GiB and a little, sparse: the sum counts the little.
  WriteFile(dir.Path("BIG.TXT"), "abc\r\n");
  ASSERT_EQ(truncate(dir.Path("BIG.TXT").c_str(), (off_t{4} << 30) + 5), 0);
  ASSERT_EQ(chdir(dir.Path("small").c_str()), 0);
  NewRun(false, "xyz", folder + "/");
  EXPECT_EQ(Process("BIG.TXT"), Outcome::kNoSpaceForChanges);
  EXPECT_EQ(StatOf(dir.Path("BIG.TXT")).st_size, (off_t{4} << 30) + 5);
  EXPECT_FALSE(Exists(dir.Path("small/TEMP0001.NEWBAK")));
  EndRun();
  ASSERT_EQ(chdir(dir.Path("").c_str()), 0);
}

TEST_F(Commit, AReadOnlyFileIsSkippedWithoutABackup) {
  chmod(letter.c_str(), 0444);
  // The file is refused before a backup is made, so LETTER.BAK must not appear.
  EXPECT_EQ(Process(), Outcome::kReadOnly);
  EXPECT_EQ(ReadFile(letter), kOldText);
  EXPECT_FALSE(Exists(backup));
}

TEST_F(Commit, AShorterNewTextLeavesNoOldTail) {
  for (const bool makeBackups : {true, false}) {
    // With nothing put in for each match the new text is shorter. The file is overwritten in
    // place, so unless it is also cut to the new length, the last bytes of the old text would stay
    // behind it.
    StartAgain(makeBackups, "");
    EXPECT_EQ(Process(), Outcome::kCommitted);
    EXPECT_EQ(ReadFile(letter), "Dear ,\r\n and \r\n");
  }
}

}  // namespace
}  // namespace engine
