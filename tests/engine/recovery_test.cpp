#include "engine/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "process_fixture.h"

namespace engine {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::StatOf;
using testing::WriteFile;

// Journals as a killed run leaves them, made by hand.
class Recovery : public testing::ProcessFixture {
 protected:
  void SetUp() override {
    ProcessFixture::SetUp();
    EndRun();
  }
  // LETTER.TXT's commit from the old text to the new one, as far as the
  // run had come; the copies it made are named with which files they are.
  CommitRecord RecordOfLetter(bool withBackup, CommitRecord::Phase phase = CommitRecord::Phase::kOverwrite) const {
    CommitRecord r;
    r.phase = phase;
    r.folder = folder;
    r.name = "LETTER.TXT";
    r.device = StatOf(letter).st_dev;
    r.inode = StatOf(letter).st_ino;
    r.oldSize = std::string(kOldText).size();
    if (withBackup) {
      r.backup = "LETTER.BAK";
    } else {
      r.keptFolder = folder;
      r.kept = "TEMP0001.NEWBAK";
    }
    if (!withBackup && Exists(kept)) r.keptCopy = KeyOf(StatOf(kept));
    if (phase == CommitRecord::Phase::kPrepare) {
      if (withBackup) r.hidden = ".LETTER.BAK.new";
      if (withBackup && Exists(hidden)) r.hiddenCopy = KeyOf(StatOf(hidden));
      return r;
    }
    if (withBackup && Exists(backup)) r.hiddenCopy = KeyOf(StatOf(backup));
    r.oldSum = testing::SumOf(kOldText);
    r.newSize = std::string(kNewText).size();
    r.newSum = testing::SumOf(kNewText);
    return r;
  }
  void LeaveJournal(const CommitRecord& record) { WriteFile(journal, EncodeRecord(record), 0600); }
  bool RecordOpen() const {
    const std::vector<StoredRecord> records = DecodeRecords(ReadFile(journal));
    return records.size() == 1 && records[0].open;
  }

  const std::string journal = state.Journals() + "/run-killed.journal";
  const std::string hidden = dir.Path(".LETTER.BAK.new");
  const std::string kept = dir.Path("TEMP0001.NEWBAK");
  const std::vector<std::string> here{folder + "/LETTER.TXT"};
  const std::vector<std::string> none{};
};

TEST_F(Recovery, EachRecordIsResolvedByWhatItsFilesHold) {
  enum class Listed { kNothing, kRestored, kCompleted, kUnresolved };
  using Phase = CommitRecord::Phase;
  const std::string old = kOldText, fresh = kNewText, torn = TornText();
  struct Case {
    const char* what;
    bool withBackup;
    Phase phase;
    std::string file;  // what LETTER.TXT holds after the kill
    std::string copy;  // the backup, the hidden copy of one in the making, or the kept copy; "" none
    std::string after;
    Listed listed;
    bool replaced = false;  // LETTER.TXT is another file since
  };
  const Case cases[] = {
      {"killed during the backup copy", true, Phase::kPrepare, old, old.substr(0, 10), old, Listed::kNothing},
      {"killed during the kept copy", false, Phase::kPrepare, old, fresh.substr(0, 10), old, Listed::kNothing},
      {"torn, its backup whole", true, Phase::kOverwrite, torn, old, old, Listed::kRestored},
      {"torn, its kept copy whole", false, Phase::kOverwrite, torn, fresh, fresh, Listed::kCompleted},
      {"killed after the file's flush", false, Phase::kOverwrite, fresh, fresh, fresh, Listed::kNothing},
      {"killed before the first write", true, Phase::kOverwrite, old, old, old, Listed::kNothing},
      {"torn, its backup changed", true, Phase::kOverwrite, torn, "edited since\r\n", torn, Listed::kUnresolved},
      {"torn, its backup gone", true, Phase::kOverwrite, torn, "", torn, Listed::kUnresolved},
      {"torn, its kept copy cut short", false, Phase::kOverwrite, torn, fresh.substr(0, 10), torn, Listed::kUnresolved},
      {"torn, and the file replaced since", true, Phase::kOverwrite, torn, old, torn, Listed::kUnresolved, true},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {letter, backup, hidden, kept, journal}) unlink(path.c_str());
    WriteFile(letter, c.file);
    const std::string copy = !c.withBackup ? kept : c.phase == Phase::kPrepare ? hidden : backup;
    if (!c.copy.empty()) WriteFile(copy, c.copy);
    LeaveJournal(RecordOfLetter(c.withBackup, c.phase));
    if (c.replaced) {
      WriteFile(dir.Path("NEW.TXT"), c.file);
      ASSERT_EQ(rename(dir.Path("NEW.TXT").c_str(), letter.c_str()), 0);
    }

    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(ReadFile(letter), c.after) << c.what;
    EXPECT_EQ(report.restored, c.listed == Listed::kRestored ? here : none) << c.what;
    EXPECT_EQ(report.completed, c.listed == Listed::kCompleted ? here : none) << c.what;
    EXPECT_EQ(report.unresolved, c.listed == Listed::kUnresolved ? here : none) << c.what;
    const bool resolved = c.listed != Listed::kUnresolved;
    EXPECT_EQ(Exists(journal), !resolved) << c.what;
    if (!resolved) {
      EXPECT_TRUE(RecordOpen()) << c.what << ": the record stays for a later run";
    }
    // A backup is the user's: it stays. The copies a run made go with their
    // record, and stay as they were while it stays.
    if (copy == backup) {
      EXPECT_EQ(ReadFile(backup), c.copy) << c.what;
    } else if (!c.copy.empty()) {
      EXPECT_EQ(Exists(copy), !resolved) << c.what;
      if (!resolved) {
        EXPECT_EQ(ReadFile(copy), c.copy) << c.what;
      }
    }
  }
}

// The name of a copy may have been taken by another run's copy since: only
// the copy the record names by its file goes.
TEST_F(Recovery, ACopyOfTheSameNameMadeSinceStays) {
  WriteFile(letter, kOldText);
  WriteFile(kept, "the copy of the run that was killed");
  const CommitRecord record = RecordOfLetter(false, CommitRecord::Phase::kPrepare);
  WriteFile(dir.Path("OTHER.NEWBAK"), "another run's copy");
  ASSERT_EQ(rename(dir.Path("OTHER.NEWBAK").c_str(), kept.c_str()), 0);
  LeaveJournal(record);
  EXPECT_TRUE(RecoverInterruptedCommits().Empty());
  EXPECT_EQ(ReadFile(kept), "another run's copy");
  EXPECT_FALSE(Exists(journal));
}

TEST_F(Recovery, AJournalThatALiveRunHoldsIsLeftAlone) {
  WriteFile(letter, TornText());
  WriteFile(backup, kOldText);
  LeaveJournal(RecordOfLetter(true));
  const std::string before = ReadFile(journal);
  const int holder = open(journal.c_str(), O_RDWR);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  EXPECT_TRUE(RecoverInterruptedCommits().Empty());
  EXPECT_EQ(ReadFile(letter), TornText());
  EXPECT_EQ(ReadFile(journal), before);
  close(holder);
  EXPECT_EQ(RecoverInterruptedCommits().restored, here) << "once its run is gone";
  EXPECT_EQ(ReadFile(letter), kOldText);
}

TEST_F(Recovery, ARunHealsAFileAnotherRunsRecordNamesBeforeHandlingIt) {
  WriteFile(letter, TornText());
  WriteFile(backup, kOldText);
  LeaveJournal(RecordOfLetter(true));
  NewRun();
  EXPECT_EQ(Process(), outcome::Committed());
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_EQ(hits, 3);
  const std::vector<StoredRecord> records = DecodeRecords(ReadFile(journal));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_FALSE(records[0].open);
}

TEST_F(Recovery, ARunSkipsAFileWhoseRecordCannotBeResolved) {
  WriteFile(letter, TornText());
  WriteFile(backup, "edited since\r\n");
  LeaveJournal(RecordOfLetter(true));
  NewRun();
  EXPECT_EQ(Process(), outcome::Skipped(status::kNeedsRecovery));
  EXPECT_EQ(ReadFile(letter), TornText());
  EXPECT_EQ(ReadFile(backup), "edited since\r\n");
  EXPECT_TRUE(RecordOpen());
}

// A run whose own journal had to go beside its files still reads the
// journals of the other runs.
TEST_F(Recovery, ARunWhoseJournalWentBesideTheFilesStillHealsFromTheOthers) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // Room for the state directory and one journal in it, and no more.
  const testing::SmallDisk disk(dir.Path("statefs"), "size=64k,nr_inodes=3");
  if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted";
  const testing::StateHome full(dir.Path("statefs"));
  ASSERT_EQ(mkdir(full.Journals().c_str(), 0700), 0);
  const std::string othersJournal = full.Journals() + "/run-alive.journal";
  WriteFile(letter, TornText());
  WriteFile(backup, kOldText);
  WriteFile(othersJournal, EncodeRecord(RecordOfLetter(true)), 0600);
  const int alive = open(othersJournal.c_str(), O_RDWR);
  ASSERT_EQ(flock(alive, LOCK_EX), 0);

  NewRun();
  WriteFile(dir.Path("FIRST.TXT"), "abc\r\n");
  EXPECT_EQ(Process("FIRST.TXT"), outcome::Committed());
  ASSERT_LT(run->journal.StateFd(), 0) << "its own journal could not be made there";
  EXPECT_EQ(Process(), outcome::Committed());
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText) << "the old text is kept, not the torn one";
  close(alive);
}

}  // namespace
}  // namespace engine
