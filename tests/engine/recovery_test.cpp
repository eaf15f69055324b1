#include "engine/recovery/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "recovery_fixture.h"

namespace engine {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::StatOf;
using testing::TempDir;
using testing::WriteFile;

class Recovery : public testing::RecoveryFixture {};

TEST_F(Recovery, EachRecordIsResolvedByWhatItsFilesHold) {
  enum class Listed { kNothing, kRestored, kCompleted, kUnresolved, kChanged };
  using Phase = CommitRecord::Phase;
  const std::string old = kOldText, fresh = kNewText, torn = TornText();
  const std::string shorter = kShortText, tornShort = TornShortText(), kept0 = CopyText(false);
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
      {"killed during the kept copy", false, Phase::kPrepare, old, shorter.substr(0, 10), old, Listed::kNothing},
      {"torn, its backup whole", true, Phase::kOverwrite, torn, old, old, Listed::kRestored},
      {"torn, its kept copy whole", false, Phase::kOverwrite, tornShort, kept0, shorter, Listed::kCompleted},
      {"killed after the file's flush", false, Phase::kOverwrite, shorter, kept0, shorter, Listed::kNothing},
      {"killed before the first write", true, Phase::kOverwrite, old, old, old, Listed::kNothing},
      {"torn, its backup changed", true, Phase::kOverwrite, torn, "edited since\r\n", torn, Listed::kUnresolved},
      {"torn, its backup gone", true, Phase::kOverwrite, torn, "", torn, Listed::kUnresolved},
      {"torn, its kept copy cut short", false, Phase::kOverwrite, tornShort, kept0.substr(0, 10), tornShort,
       Listed::kUnresolved},
      {"torn, and the file replaced since", true, Phase::kOverwrite, torn, old, torn, Listed::kChanged, true},
      // A power cut left the record open; the file was edited in place.
      {"torn, then edited", true, Phase::kOverwrite, "Dear abc,\r\nedited\r\n", old, "Dear abc,\r\nedited\r\n",
       Listed::kChanged},
      {"whole, then a line added", true, Phase::kOverwrite, fresh + "added\r\n", old, fresh + "added\r\n",
       Listed::kChanged},
      {"whole, then a line added, without backups", false, Phase::kOverwrite, shorter + "added\r\n", kept0,
       shorter + "added\r\n", Listed::kChanged},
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
    EXPECT_EQ(report.changed, c.listed == Listed::kChanged ? here : none) << c.what;
    const bool resolved = c.listed != Listed::kUnresolved && c.listed != Listed::kChanged;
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
// the copy the record names by its file goes, and on a disk that numbers
// its files anew at each mount a number names no file.
TEST_F(Recovery, ACopyOfTheSameNameMadeSinceStays) {
  for (const bool numberedAnew : {false, true}) {
    WriteFile(letter, kOldText);
    WriteFile(kept, "the copy of the run that was killed");
    CommitRecord record = RecordOfLetter(false, CommitRecord::Phase::kPrepare);
    WriteFile(dir.Path("OTHER.NEWBAK"), "another run's copy");
    ASSERT_EQ(rename(dir.Path("OTHER.NEWBAK").c_str(), kept.c_str()), 0);
    if (numberedAnew) {
      record.inodesLast = false;
      record.keptCopy = KeyOf(StatOf(kept));  // the number FAT gave the other copy at the next mount
    }
    LeaveJournal(record);
    EXPECT_TRUE(RecoverInterruptedCommits().Empty());
    EXPECT_EQ(ReadFile(kept), "another run's copy") << numberedAnew;
    EXPECT_FALSE(Exists(journal));
  }
}

// Records only the user's own runs can have written are acted on: a
// journal or state directory that another user could write, and one longer
// or other than any of ours, is left as it is, unread, and named.
TEST_F(Recovery, AJournalAnotherUserCouldHaveWrittenIsLeftUnread) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  const std::string linked = dir.Path("linked.journal");
  struct Case {
    const char* what;
    std::function<void()> plant;
    bool named;  // in the box as a journal not read
  };
  const Case cases[] = {
      {"another user's", [&] { ASSERT_EQ(chown(journal.c_str(), 65534, 65534), 0); }, true},
      {"writable by the group", [&] { ASSERT_EQ(chmod(journal.c_str(), 0620), 0); }, true},
      {"with a second name", [&] { ASSERT_EQ(link(journal.c_str(), linked.c_str()), 0); }, true},
      {"a link to a journal",
       [&] {
         ASSERT_EQ(rename(journal.c_str(), linked.c_str()), 0);
         ASSERT_EQ(symlink(linked.c_str(), journal.c_str()), 0);
       },
       true},
      {"longer than any of ours", [&] { WriteFile(journal, ReadFile(journal) + std::string(1 << 20, '\0'), 0600); },
       true},
      {"not records at all", [&] { WriteFile(journal, "not a journal\n" + ReadFile(journal), 0600); }, true},
      {"in a state directory of another user's", [&] { ASSERT_EQ(chown(state.Journals().c_str(), 65534, 65534), 0); },
       false},
      {"in a state directory others may write into", [&] { ASSERT_EQ(chmod(state.Journals().c_str(), 01777), 0); },
       false},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {letter, backup, journal, linked}) unlink(path.c_str());
    ASSERT_EQ(chmod(state.Journals().c_str(), 0700), 0);
    ASSERT_EQ(chown(state.Journals().c_str(), 0, 0), 0);
    WriteFile(letter, TornText());
    WriteFile(backup, kOldText);
    LeaveJournal(RecordOfLetter(true));
    c.plant();

    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_TRUE(report.restored.empty()) << c.what;
    EXPECT_EQ(report.unread, c.named ? std::vector<std::string>{journal} : none) << c.what;
    EXPECT_EQ(ReadFile(letter), TornText()) << c.what;
    EXPECT_EQ(ReadFile(backup), kOldText) << c.what;
    struct stat left {};
    EXPECT_EQ(lstat(journal.c_str(), &left), 0) << c.what << ": left in place";
  }
}

// A record names a file's copies only by the plain names a commit gives
// them, in the file's own folder, and heals only from a copy of the
// user's own that is the very file it names: any other name, owner or
// file, and nothing is removed or overwritten.
TEST_F(Recovery, ARecordNamingAnythingButItsOwnCopiesIsNotActedOn) {
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  const TempDir elsewhere;
  const std::string victim = elsewhere.Path("thesis.txt");
  ASSERT_EQ(symlink(victim.c_str(), dir.Path("thesis.lnk").c_str()), 0);
  using Phase = CommitRecord::Phase;
  struct Case {
    const char* what;
    Phase phase;
    std::function<void(CommitRecord&)> plant;
  };
  const auto victimKey = [&] { return KeyOf(StatOf(victim)); };
  const Case cases[] = {
      {"hidden copy named by an absolute path", Phase::kPrepare,
       [&](CommitRecord& r) { r.hidden = victim, r.hiddenCopy = victimKey(); }},
      {"hidden copy named through a folder above", Phase::kPrepare,
       [&](CommitRecord& r) {
         r.hidden = "../" + std::filesystem::path(elsewhere.Path("")).parent_path().filename().string() + "/thesis.txt";
         r.hiddenCopy = victimKey();
       }},
      {"hidden copy named through a link", Phase::kPrepare,
       [&](CommitRecord& r) { r.hidden = "thesis.lnk", r.hiddenCopy = victimKey(); }},
      {"kept copy in another folder under another name", Phase::kPrepare,
       [&](CommitRecord& r) {
         r.backup = r.hidden = "";
         r.keptFolder = elsewhere.Path("");
         r.kept = "thesis.txt";
         r.keptCopy = victimKey();
       }},
      {"backup under another name", Phase::kOverwrite,
       [&](CommitRecord& r) {
         WriteFile(dir.Path("OTHER.BAK"), "attacker text\r\n");
         r.backup = "OTHER.BAK";
         r.hiddenCopy = KeyOf(StatOf(dir.Path("OTHER.BAK")));
         r.oldSize = 15;
         r.oldSum = testing::SumOf("attacker text\r\n");
       }},
      {"backup of another user's", Phase::kOverwrite,
       [&](CommitRecord&) { ASSERT_EQ(chown(backup.c_str(), 65534, 65534), 0); }},
      {"backup with a second name", Phase::kOverwrite,
       [&](CommitRecord&) { ASSERT_EQ(link(backup.c_str(), elsewhere.Path("LETTER.BAK").c_str()), 0); }},
      {"backup not the copy the record names", Phase::kOverwrite, [&](CommitRecord& r) { r.hiddenCopy = victimKey(); }},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {letter, backup, journal, victim, elsewhere.Path("LETTER.BAK")}) {
      unlink(path.c_str());
    }
    WriteFile(victim, "the user's thesis\r\n");
    WriteFile(letter, c.phase == Phase::kPrepare ? kOldText : TornText());
    WriteFile(backup, kOldText);
    CommitRecord record = RecordOfLetter(true, c.phase);
    c.plant(record);
    LeaveJournal(record);

    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(report.unresolved, here) << c.what;
    EXPECT_EQ(ReadFile(victim), "the user's thesis\r\n") << c.what;
    EXPECT_EQ(ReadFile(letter), c.phase == Phase::kPrepare ? kOldText : TornText()) << c.what;
    EXPECT_TRUE(RecordOpen()) << c.what;
  }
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
  EXPECT_EQ(Process(), Outcome::kCommitted);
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
  EXPECT_EQ(Process(), Outcome::kNeedsRecovery);
  EXPECT_EQ(ReadFile(letter), TornText());
  EXPECT_EQ(ReadFile(backup), "edited since\r\n");
  EXPECT_TRUE(RecordOpen());
}

// Two open records for one file: one that a later record resolves does
// not hide the earlier one that stays open.
TEST_F(Recovery, ALaterRecordResolvedHidesNoEarlierOneLeftOpen) {
  WriteFile(letter, TornText());
  WriteFile(backup, "edited since\r\n");
  const CommitRecord prepared = RecordOfLetter(true, CommitRecord::Phase::kPrepare);
  WriteFile(journal, EncodeRecord(RecordOfLetter(true)) + EncodeRecord(prepared), 0600);
  NewRun();
  EXPECT_EQ(Process(), Outcome::kNeedsRecovery);
  EXPECT_EQ(ReadFile(letter), TornText());
  const std::vector<StoredRecord> records = DecodeRecords(ReadFile(journal));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_TRUE(records[0].open);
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
  EXPECT_EQ(Process("FIRST.TXT"), Outcome::kCommitted);
  ASSERT_LT(run->journal.StateFd(), 0) << "its own journal could not be made there";
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText) << "the old text is kept, not the torn one";
  close(alive);
}

// A record of the first version (never released) holds no texts to tell
// a tear from an edit, and its mark could be anyone's: a file it may have
// torn is never written, whatever its copies hold; one it had not touched
// yet is left as it is.
TEST_F(Recovery, ARecordOfTheFirstVersionIsNeverActedOn) {
  for (const bool withBackup : {true, false}) {
    Leave(withBackup, Torn(withBackup));
    CommitRecord record = RecordOfLetter(withBackup);
    record.version = 1;
    record.fileSystem = 0;
    record.boot = record.search = record.replace = "";
    record.oldBlocks = 0;
    LeaveJournal(record);
    ASSERT_EQ(DecodeRecords(ReadFile(journal)).at(0).record, record);
    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(report.unresolved, here);
    EXPECT_EQ(ReadFile(letter), Torn(withBackup));
    EXPECT_TRUE(RecordOpen());

    record.phase = CommitRecord::Phase::kPrepare;
    LeaveJournal(record);
    WriteFile(letter, kOldText);
    EXPECT_TRUE(RecoverInterruptedCommits().Empty());
    EXPECT_FALSE(Exists(journal));
    EXPECT_EQ(ReadFile(CopyPath(withBackup)), CopyText(withBackup)) << "nothing removed on its word";

    WriteFile(letter, Torn(withBackup));
    record.phase = CommitRecord::Phase::kOverwrite;
    const std::string mark = EncodeRecord(record);
    if (setxattr(letter.c_str(), kMarkAttribute, mark.data(), mark.size(), 0) == 0) {
      NewRun(withBackup, withBackup ? "xyz" : "x");
      EXPECT_EQ(Process(), Outcome::kNeedsRecovery) << "a mark of the first version";
      EXPECT_EQ(ReadFile(letter), Torn(withBackup));
      EndRun();
    }
  }
}

// The disk mounted again after the kill: on another device, or on a file
// system that numbers its files anew at each mount (FAT). Simulated by the
// record's numbers, as the next mount gives other ones.
TEST_F(Recovery, ARecordFindsItsFileAgainAfterARemount) {
  enum class Listed { kRestored, kCompleted, kChanged, kAway };
  const std::string edited = "Dear abc,\r\nedited\r\n";
  const auto device = [](CommitRecord& r, dev_t to) { r.device = r.hiddenCopy.device = r.keptCopy.device = to; };
  const auto renumbered = [](CommitRecord& r) {
    r.inodesLast = false;
    r.inode += 1000;
    r.hiddenCopy.inode += 1000;
    r.keptCopy.inode += 1000;
  };
  struct Case {
    const char* what;
    bool withBackup;
    std::function<void(CommitRecord&)> remount;
    bool edited;
    Listed listed;
  };
  const Case cases[] = {
      {"on another device, known by its file system's identity", true,
       [&](CommitRecord& r) { device(r, r.device + 7); }, false, Listed::kRestored},
      {"on another device, its kept copy too", false, [&](CommitRecord& r) { device(r, r.device + 7); }, false,
       Listed::kCompleted},
      {"on another device, its file system without an identity", true,
       [&](CommitRecord& r) {
         device(r, r.device + 7);
         r.fileSystem = 0;
       },
       false, Listed::kRestored},
      // As XFS and FAT give it: the device number, which proves nothing.
      {"on another device, a record of the second version naming its device", true,
       [&](CommitRecord& r) {
         device(r, r.device + 7);
         r.fileSystem = r.device;
         r.version = 2;
         r.boot.clear();
       },
       false, Listed::kRestored},
      {"another file system at the same place", true, [](CommitRecord& r) { r.fileSystem ^= 1; }, false,
       Listed::kAway},
      {"numbered anew", true, renumbered, false, Listed::kRestored},
      {"numbered anew, its kept copy too", false, renumbered, false, Listed::kCompleted},
      {"numbered anew, and edited since", true, renumbered, true, Listed::kChanged},
      {"numbered anew, its kept copy too, and edited since", false, renumbered, true, Listed::kChanged},
      {"numbered anew where the numbers last", true,
       [](CommitRecord& r) {
         r.inode += 1000;
         r.hiddenCopy.inode += 1000;
       },
       false, Listed::kChanged},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {letter, backup, kept, journal}) unlink(path.c_str());
    const std::string file = c.edited ? edited : Torn(c.withBackup);
    Leave(c.withBackup, file);
    CommitRecord record = RecordOfLetter(c.withBackup);
    ASSERT_NE(record.fileSystem, static_cast<std::uint64_t>(record.device)) << "a file system of its own identity";
    c.remount(record);
    LeaveJournal(record);

    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(report.restored, c.listed == Listed::kRestored ? here : none) << c.what;
    EXPECT_EQ(report.completed, c.listed == Listed::kCompleted ? here : none) << c.what;
    EXPECT_EQ(report.changed, c.listed == Listed::kChanged ? here : none) << c.what;
    EXPECT_EQ(report.away, c.listed == Listed::kAway ? here : none) << c.what;
    const bool resolved = c.listed == Listed::kRestored || c.listed == Listed::kCompleted;
    const std::string after = c.listed == Listed::kRestored    ? kOldText
                              : c.listed == Listed::kCompleted ? kShortText
                                                               : file;
    EXPECT_EQ(ReadFile(letter), after) << c.what;
    EXPECT_EQ(Exists(journal), !resolved) << c.what;
    if (!c.withBackup) {
      EXPECT_EQ(Exists(kept), !resolved) << c.what << ": a proven kept copy goes";
    }
  }
}

// A record of another run that names the file by its place but no longer
// by its numbers is never passed over: the file is healed where its copies
// prove it, and skipped otherwise, never given a check mark torn.
TEST_F(Recovery, ARunNeverPassesOverARecordWhoseNumbersChanged) {
  for (const bool numberedAnew : {false, true}) {
    WriteFile(letter, TornText());
    WriteFile(backup, kOldText);
    CommitRecord record = RecordOfLetter(true);
    record.inode += 1000;
    record.hiddenCopy.inode += 1000;
    record.inodesLast = !numberedAnew;
    LeaveJournal(record);
    NewRun();
    if (numberedAnew) {
      EXPECT_EQ(Process(), Outcome::kCommitted);
      EXPECT_EQ(ReadFile(letter), kNewText);
      EXPECT_FALSE(RecordOpen());
    } else {
      EXPECT_EQ(Process(), Outcome::kNeedsRecovery);
      EXPECT_EQ(ReadFile(letter), TornText());
      EXPECT_TRUE(RecordOpen());
    }
    EXPECT_EQ(ReadFile(backup), kOldText) << "the torn text never becomes the backup";
    EndRun();
    unlink(journal.c_str());
  }
}

// The mark a commit left on a file that the user, the group or anyone may
// write is resolved by the same checks of its copies; a kept copy outside
// the file's folder is only removed on a mark no one else could have set.
TEST_F(Recovery, AMarkOnAFileTheUserCanWriteIsResolved) {
  for (const mode_t mode : {0600, 0664, 0666}) {
    for (const bool withBackup : {true, false}) {
      for (const std::string& path : {letter, backup, kept}) unlink(path.c_str());
      Leave(withBackup, Torn(withBackup));
      ASSERT_EQ(chmod(letter.c_str(), mode), 0);
      const std::string mark = EncodeRecord(RecordOfLetter(withBackup));
      if (setxattr(letter.c_str(), kMarkAttribute, mark.data(), mark.size(), 0) != 0) {
        GTEST_SKIP() << "no extended attributes here";
      }
      const std::string what = std::to_string(mode) + (withBackup ? " with a backup" : " with a kept copy");
      NewRun(true, withBackup ? "xyz" : "x");
      EXPECT_EQ(Process(), withBackup ? Outcome::kCommitted : Outcome::kNoHits) << what;
      EXPECT_EQ(ReadFile(letter), withBackup ? kNewText : kShortText) << what;
      EXPECT_EQ(getxattr(letter.c_str(), kMarkAttribute, nullptr, 0), -1) << what << ": the mark goes";
      if (withBackup) {
        EXPECT_EQ(ReadFile(backup), kOldText) << what;
      } else {
        EXPECT_EQ(Exists(kept), (mode & 022) != 0) << what;
      }
      EndRun();
    }
  }
}

// A record that no run can resolve is named once, and dropped the next
// time; nothing else changes.
TEST_F(Recovery, ARecordNoRunCanResolveIsNamedOnce) {
  WriteFile(letter, "Dear abc,\r\nedited\r\n");
  WriteFile(backup, kOldText);
  LeaveJournal(RecordOfLetter(true));
  EXPECT_EQ(RecoverInterruptedCommits().changed, here);
  EXPECT_TRUE(RecordSeen());
  EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << "named once";
  EXPECT_FALSE(Exists(journal));
  EXPECT_EQ(ReadFile(letter), "Dear abc,\r\nedited\r\n");
  EXPECT_EQ(ReadFile(backup), kOldText);
}

// A record whose folder cannot be reached (its disk not mounted) is named
// once and kept: once the disk is back, the file is put right.
TEST_F(Recovery, ARecordOutOfReachStaysUntilItsDiskIsBack) {
  for (const bool withBackup : {true, false}) {
    const std::string disk = dir.Path("disk"), away = dir.Path("unplugged");
    Leave(withBackup, Torn(withBackup));
    CommitRecord record = RecordOfLetter(withBackup);
    record.folder = folder + "/disk";
    if (!withBackup) record.keptFolder = record.folder;
    LeaveJournal(record);
    ASSERT_EQ(mkdir(away.c_str(), 0755), 0);
    for (const char* name : {"LETTER.TXT", "LETTER.BAK", "TEMP0001.NEWBAK"}) {
      rename(dir.Path(name).c_str(), (away + "/" + name).c_str());
    }

    EXPECT_EQ(RecoverInterruptedCommits().away, std::vector<std::string>{folder + "/disk/LETTER.TXT"});
    EXPECT_TRUE(RecordSeen());
    EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << "named once";
    EXPECT_TRUE(RecordOpen()) << "and kept";
    ASSERT_EQ(rename(away.c_str(), disk.c_str()), 0);
    const RecoveryReport back = RecoverInterruptedCommits();
    EXPECT_EQ(withBackup ? back.restored : back.completed, std::vector<std::string>{folder + "/disk/LETTER.TXT"});
    EXPECT_EQ(ReadFile(disk + "/LETTER.TXT"), withBackup ? kOldText : kShortText);
    EXPECT_FALSE(Exists(journal));
    std::filesystem::remove_all(disk);
  }
}

// Out of file descriptors, a journal that cannot be opened is told so, not
// taken for one too long, damaged or not the user's.
TEST_F(Recovery, AJournalNotOpenedForWantOfDescriptorsIsToldSo) {
  WriteFile(letter, TornText());
  WriteFile(backup, kOldText);
  LeaveJournal(RecordOfLetter(true));
  for (const int error : {EMFILE, ENFILE}) {
    testing::FailureScope failures;
    failures.Fail(sys::Call::Open, "run-killed.journal", error);
    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(report.unopened, 1);
    EXPECT_TRUE(report.unread.empty());
    EXPECT_TRUE(report.restored.empty());
    EXPECT_TRUE(RecordOpen());
  }
  EXPECT_EQ(RecoverInterruptedCommits().restored, here);
}

}  // namespace
}  // namespace engine
