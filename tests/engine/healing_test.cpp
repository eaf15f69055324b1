// What the healing must prove before it writes a file, and where it must
// settle a record: a file edited since its commit, a record kept in two
// places, a page cache that a failed flush left readable, inode numbers a
// disk gives anew, a disk mounted elsewhere, and the kept copy a cut left
// short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/recovery/file_recovery.h"
#include "recovery_fixture.h"

namespace engine {
namespace {

using sys::Call;
using testing::Exists;
using testing::ReadFile;
using testing::StatOf;
using testing::WriteFile;

class Healing : public testing::RecoveryFixture {
 protected:
  void TearDown() override { sys::ForgetBoot(); }

  // The record as another run left it beside the file, where the disk
  // keeps no marks.
  void LeaveBeside(const CommitRecord& record) const { WriteFile(beside, EncodeRecord(record), 0600); }

  // The record of a disk mounted since on another device (and, where
  // `path`, under another path), whose file system `identity` names.
  CommitRecord Remounted(bool withBackup, std::uint64_t identity, bool otherPath, bool inodesLast = true) const {
    CommitRecord r = RecordOfLetter(withBackup);
    r.device = r.hiddenCopy.device = r.keptCopy.device = r.device + 7;
    r.fileSystem = identity;
    r.inodesLast = inodesLast;
    if (otherPath) r.folder = "/media/stick-gone/docs";
    if (!withBackup) r.keptFolder = r.folder;
    return r;
  }
  std::uint64_t IdentityHere() const {
    const int fd = open(letter.c_str(), O_RDONLY);
    const std::uint64_t identity = FileSystemIdentity(fd);
    close(fd);
    return identity;
  }

  const std::string beside = dir.Path(".LETTER.TXT.journal");
};

// Killed in its overwrite, then saved by the user in place before the next
// start: whatever the user saved stays, with backups and without, and so
// does the whole text of the copy.
TEST_F(Healing, AFileEditedAfterAKillIsNeverWrittenOver) {
  for (const bool withBackup : {true, false}) {
    std::string patched = Torn(withBackup);
    patched.replace(20, 3, "ed!");
    const std::string edits[] = {"the user's own 42 bytes, saved in place.\r\n", patched};
    for (const std::string& edit : edits) {
      const std::string what = std::string(withBackup ? "with backups, " : "without, ") + edit;
      Leave(withBackup, Torn(withBackup));
      LeaveJournal(RecordOfLetter(withBackup));
      WriteFile(letter, edit);
      const RecoveryReport report = RecoverInterruptedCommits();
      EXPECT_EQ(report.changed, here) << what;
      EXPECT_EQ(ReadFile(letter), edit) << what;
      EXPECT_EQ(ReadFile(CopyPath(withBackup)), CopyText(withBackup)) << what;
      // Named once, the record goes; the kept copy stays, its new text alone.
      EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << what;
      EXPECT_EQ(ReadFile(letter), edit) << what;
      EXPECT_EQ(ReadFile(CopyPath(withBackup)), withBackup ? kOldText : kShortText) << what;
      unlink(journal.c_str());
    }
  }
}

// Where the disk keeps no marks the record is kept in the state directory
// and beside the file: the start that heals from the first settles the
// second, so that a later edit of the file is the user's to keep.
TEST_F(Healing, ARecordSettledAtTheStartIsSettledBesideTheFile) {
  for (const bool withBackup : {true, false}) {
    Leave(withBackup, Torn(withBackup));
    const CommitRecord record = RecordOfLetter(withBackup);
    LeaveJournal(record);
    LeaveBeside(record);
    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(withBackup ? report.restored : report.completed, here);
    EXPECT_FALSE(Exists(beside)) << "settled beside the file as well";
    // The user shortens the file; a run that finds no hit leaves it so.
    WriteFile(letter, "shortened\r\n");
    NewRun(withBackup);
    EXPECT_EQ(Process(), Outcome::kNoHits);
    EXPECT_EQ(ReadFile(letter), "shortened\r\n");
    EndRun();
  }
}

// The flush after the overwrite fails: until the next boot the file reads
// what the page cache holds, which a failed writeback leaves clean and
// whole, whatever the disk holds. The start writes it again and flushes it
// before the record closes and the kept copy goes; after a reboot what it
// reads is what its disk holds.
TEST_F(Healing, AFileThatReadsWholeInTheBootOfItsRecordIsWrittenAgain) {
  for (const bool withBackup : {true, false}) {
    for (const bool rebooted : {false, true}) {
      const std::string what = std::string(withBackup ? "with backups" : "without") + (rebooted ? ", rebooted" : "");
      StartAgain(withBackup);
      {
        testing::FailureScope failures;
        // The mark's flush, then the overwrite's, then the put-back's.
        failures.Fail(Call::Sync, "LETTER.TXT", EIO, 2);
        failures.Fail(Call::Sync, "LETTER.TXT", EIO, 3);
        EXPECT_EQ(Process(), (withBackup ? FileOutcome{Outcome::kOldTextInBackup}
                                         : FileOutcome{.what = Outcome::kNewTextKeptIn, .kept = "TEMP0001.NEWBAK"}))
            << what;
      }
      EndRun();
      if (rebooted) sys::PretendBoot("a later boot");
      sys::StartRecording();
      const RecoveryReport report = RecoverInterruptedCommits();
      sys::StopRecording();
      sys::ForgetBoot();
      EXPECT_TRUE(report.unresolved.empty()) << what;
      EXPECT_EQ(ReadFile(letter), withBackup ? kOldText : kNewText) << what;
      const std::vector<sys::CallEntry>& calls = sys::Recorded();
      const auto at = [&](Call call, const std::string& file) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
          if (calls[i].call == call && calls[i].file.ends_with(file)) return static_cast<int>(i);
        }
        return -1;
      };
      const int written = at(Call::Write, "/LETTER.TXT"), flushed = at(Call::Sync, "/LETTER.TXT");
      if (rebooted) {
        EXPECT_EQ(written, -1) << what << ": read as whole, not written";
        continue;
      }
      EXPECT_GE(written, 0) << what;
      EXPECT_LT(written, flushed) << what;
      const int closed = at(Call::Write, ".journal");
      EXPECT_LT(flushed, closed) << what << ": flushed before its record closes";
      if (!withBackup) {
        EXPECT_LT(flushed, at(Call::Unlink, "TEMP0001.NEWBAK")) << what << ": and before its kept copy goes";
      }
    }
  }
}

// FAT gives every file a new number at each mount: a record of a file
// that could not be resolved names by its number whichever file has it
// now, which is never taken for the record's.
TEST_F(Healing, ANumberADiskGivesAnewNamesNoFile) {
  WriteFile(letter, kOldText);
  CommitRecord record = RecordOfLetter(true);
  record.name = "GONE.TXT";
  record.backup = "GONE.BAK";
  record.inodesLast = false;
  LeaveJournal(record);
  NewRun();
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_TRUE(RecordOpen()) << "the record of another file";
}

// The file the run locked is replaced under its name before its record is
// resolved: the other file, which its numbers cannot tell on this disk,
// is not written.
TEST_F(Healing, OnlyTheFileTheRunHoldsLockedIsWritten) {
  Leave(true, TornText());
  CommitRecord record = RecordOfLetter(true);
  record.inodesLast = false;
  LeaveJournal(record);
  NewRun();
  OpenedFile locked;
  locked.fd = UniqueFd(open(letter.c_str(), O_RDONLY));
  ASSERT_EQ(flock(locked.fd.Get(), LOCK_EX), 0);
  ASSERT_EQ(fstat(locked.fd.Get(), &locked.info), 0);
  WriteFile(dir.Path("NEW.TXT"), TornText());
  ASSERT_EQ(rename(dir.Path("NEW.TXT").c_str(), letter.c_str()), 0);
  EXPECT_EQ(ResolveRecordsOf(run->folder, "LETTER.TXT", locked, run->journal), RecordCheck::kUnresolved);
  EXPECT_EQ(ReadFile(letter), TornText());
  EXPECT_TRUE(RecordOpen());
}

// The disk back on another device and under another path: a record beside
// the file, or one in the state directory with the file's name and its
// copy beside it, names the file unless its file system's identity says
// otherwise. Where that identity is known, the file is healed; where it
// is not, the file is left alone, never taken for whole.
TEST_F(Healing, ARecordOfADiskMountedElsewhereIsNeverPassedOver) {
  const std::uint64_t identity = IdentityHere();
  ASSERT_NE(identity, 0u);
  struct Case {
    const char* what;
    bool withBackup;
    bool beside;  // else in the state directory only
    bool known;   // the record's file system has a lasting identity
    bool inodesLast;
    Outcome outcome;
  };
  const Case cases[] = {
      {"beside the file, its file system known", true, true, true, true, Outcome::kCommitted},
      {"beside the file, FAT without a known identity", true, true, false, false, Outcome::kNeedsRecovery},
      {"beside the file, its kept copy on the disk out of reach", false, true, false, false, Outcome::kNeedsRecovery},
      {"in the state directory, known by its numbers", true, false, true, true, Outcome::kCommitted},
      {"in the state directory, FAT without a known identity", true, false, false, false, Outcome::kNeedsRecovery},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {letter, backup, kept, journal, beside}) unlink(path.c_str());
    Leave(c.withBackup, Torn(c.withBackup));
    CommitRecord record = Remounted(c.withBackup, c.known ? identity : 0, true, c.inodesLast);
    if (!c.withBackup) {
      record.keptFolder = "/media/stick-gone";
      unlink(kept.c_str());
    }
    c.beside ? LeaveBeside(record) : LeaveJournal(record);
    NewRun(c.withBackup, c.withBackup ? "xyz" : "x");
    EXPECT_EQ(Process(), c.outcome) << c.what;
    if (c.withBackup) {
      EXPECT_EQ(ReadFile(backup), kOldText) << c.what << ": the torn text never becomes the backup";
    }
    if (c.outcome == Outcome::kCommitted) {
      EXPECT_EQ(ReadFile(letter), kNewText) << c.what;
    } else {
      EXPECT_EQ(ReadFile(letter), Torn(c.withBackup)) << c.what;
      EXPECT_TRUE(Exists(c.beside ? beside : journal)) << c.what << ": the record stays";
    }
    EndRun();
  }
}

// Cut before the kept copy's own flush, on a disk that numbers its files
// anew: the copy is empty or part of its text, the file untouched. The
// copy its record proves its run's goes with the record.
TEST_F(Healing, AKeptCopyCutBeforeItsFlushGoesWithItsRecord) {
  for (const std::size_t kept0 : {std::size_t{0}, std::size_t{7}}) {
    WriteFile(letter, kOldText);
    WriteFile(kept, CopyText(false).substr(0, kept0));
    CommitRecord record = RecordOfLetter(false);
    record.inodesLast = false;
    record.inode += 1000;
    record.keptCopy.inode += 1000;
    LeaveJournal(record);
    EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << kept0;
    EXPECT_EQ(ReadFile(letter), kOldText) << kept0;
    EXPECT_FALSE(Exists(kept)) << kept0 << " bytes";
    EXPECT_FALSE(Exists(journal)) << kept0;
  }
  // A copy longer than its text, or that others may write, is not its.
  for (const mode_t mode : {0600, 0666}) {
    WriteFile(letter, kOldText);
    WriteFile(kept, mode == 0600 ? CopyText(false) + "more" : "short", mode);
    ASSERT_EQ(chmod(kept.c_str(), mode), 0);
    CommitRecord record = RecordOfLetter(false);
    record.inodesLast = false;
    record.keptCopy.inode += 1000;
    LeaveJournal(record);
    RecoverInterruptedCommits();
    EXPECT_TRUE(Exists(kept)) << mode;
    unlink(kept.c_str());
  }
}

}  // namespace
}  // namespace engine
