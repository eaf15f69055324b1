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

#include "engine/recovery/tear_check.h"
#include "process_fixture.h"

namespace engine {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::StatOf;
using testing::TempDir;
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
    NoteCommitOf(letter, r);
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
  static std::string PathOfRecord(const CommitRecord& r) { return r.folder + "/" + r.name; }
  bool RecordSeen() const {
    const std::vector<StoredRecord> records = DecodeRecords(ReadFile(journal));
    return records.size() == 1 && records[0].seen;
  }

  const std::vector<std::string> here{folder + "/LETTER.TXT"};
  const std::vector<std::string> none{};
};

TEST_F(Recovery, EachRecordIsResolvedByWhatItsFilesHold) {
  enum class Listed { kNothing, kRestored, kCompleted, kUnresolved, kChanged };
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
      {"torn, and the file replaced since", true, Phase::kOverwrite, torn, old, torn, Listed::kChanged, true},
      // A power cut left the record open; the file was edited in place.
      {"torn, then edited", true, Phase::kOverwrite, "Dear abc,\r\nedited\r\n", old, "Dear abc,\r\nedited\r\n",
       Listed::kChanged},
      {"whole, then a line added", true, Phase::kOverwrite, fresh + "added\r\n", old, fresh + "added\r\n",
       Listed::kChanged},
      {"whole, then a line added, without backups", false, Phase::kOverwrite, fresh + "added\r\n", fresh,
       fresh + "added\r\n", Listed::kChanged},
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

// What an interrupted overwrite can leave of a text some blocks long, and
// what an edit since makes of it.
TEST(TearCheck, OnlyWhatAnOverwriteLeavesIsATear) {
  const TempDir dir;
  std::string old;
  for (int i = 0; old.size() < 20'000; ++i) old += "line " + std::to_string(i) + " has abc in it\r\n";
  std::string fresh = old;
  for (std::size_t at = 0; (at = fresh.find("abc", at)) != std::string::npos; at += 4) fresh.replace(at, 3, "WXYZ");
  ASSERT_GT(fresh.size(), old.size() + 500);
  // Block by block from either text; past the old text's end the new one.
  std::string scrambled;
  for (std::size_t at = 0; at < fresh.size(); at += 4096) {
    const std::string& from = (at / 4096) % 2 && at < old.size() ? old : fresh;
    scrambled += from.substr(at, std::min<std::size_t>(4096, from.size() - std::min(at, from.size())));
  }
  scrambled.resize(fresh.size(), 'x');
  std::string zeroed = fresh;
  std::fill(zeroed.begin() + 8192, zeroed.begin() + 12288, '\0');
  const std::string torn = fresh.substr(0, 5000) + old.substr(5000);
  std::string changed = torn;
  changed[6000] = '#';
  const std::string inserted = torn.substr(0, 9000) + "a line typed since\r\n" + torn.substr(9000);
  const std::string twoWritesEnd = fresh.substr(0, 100) + old.substr(100, 100) + fresh.substr(200);
  const std::string threeChanges =
      fresh.substr(0, 100) + old.substr(100, 100) + fresh.substr(200, 100) + old.substr(300, 100) + fresh.substr(400);
  std::string pastTheOldText = fresh;
  pastTheOldText[old.size() + 100] = '#';
  struct Case {
    const char* what;
    std::string file;
    bool withBackup;
    bool tear;
    const char* search = "abc";
  };
  const Case cases[] = {
      {"cut short by a kill between two writes", torn, true, true},
      {"blocks of both texts in any order", scrambled, true, true},
      {"a block the cut left as zeros", zeroed, true, true},
      {"the new text's start, the rest past the file's end", fresh.substr(0, 8192), true, true},
      {"two writes' ends in one block", twoWritesEnd, true, true},
      {"a byte changed since", changed, true, false},
      {"a line typed in since", inserted, true, false},
      {"a line added to the new text since", fresh + "added\r\n", true, false},
      {"three changes of text in one block", threeChanges, true, false},
      {"texts other than the record's", torn, true, false, "abd"},
      {"without backups, cut short by a kill", torn, false, true},
      {"without backups, blocks of both texts", scrambled, false, true},
      {"without backups, a line added since", fresh + "added\r\n", false, false},
      {"without backups, changed past the old text's length", pastTheOldText, false, false},
  };
  for (const Case& c : cases) {
    WriteFile(dir.Path("A.TXT"), c.file);
    WriteFile(dir.Path("A.BAK"), old);
    WriteFile(dir.Path("TEMP0001.NEWBAK"), fresh);
    CommitRecord r;
    r.oldSize = old.size();
    r.oldSum = testing::SumOf(old);
    r.newSize = fresh.size();
    r.newSum = testing::SumOf(fresh);
    r.search = c.search;
    r.replace = "WXYZ";
    const int file = open(dir.Path("A.TXT").c_str(), O_RDONLY);
    const int copy = open(dir.Path(c.withBackup ? "A.BAK" : "TEMP0001.NEWBAK").c_str(), O_RDONLY);
    EXPECT_EQ(IsInterruptedOverwrite(file, r, c.withBackup ? copy : -1, c.withBackup ? -1 : copy), c.tear) << c.what;
    close(file);
    close(copy);
  }
}

// A record an older run left holds no texts to tell a tear from an edit:
// it is healed with the checks of its copies alone, as that run's were.
TEST_F(Recovery, ARecordOfTheFirstVersionIsStillHealed) {
  for (const bool withBackup : {true, false}) {
    WriteFile(letter, TornText());
    WriteFile(withBackup ? backup : kept, withBackup ? kOldText : kNewText);
    CommitRecord record = RecordOfLetter(withBackup);
    record.version = 1;
    record.fileSystem = 0;
    record.search = record.replace = "";
    LeaveJournal(record);
    ASSERT_EQ(DecodeRecords(ReadFile(journal)).at(0).record, record);
    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(withBackup ? report.restored : report.completed, here);
    EXPECT_EQ(ReadFile(letter), withBackup ? kOldText : kNewText);
    EXPECT_FALSE(Exists(journal));
  }
}

// The disk mounted again after the kill: on another device, or on a file
// system that numbers its files anew at each mount (FAT). Simulated by the
// record's numbers, as the next mount gives other ones.
TEST_F(Recovery, ARecordFindsItsFileAgainAfterARemount) {
  enum class Listed { kRestored, kCompleted, kChanged };
  const std::string torn = TornText(), edited = "Dear abc,\r\nedited\r\n";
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
    std::string file;
    Listed listed;
  };
  const Case cases[] = {
      {"on another device, known by its file system's identity", true,
       [&](CommitRecord& r) { device(r, r.device + 7); }, torn, Listed::kRestored},
      {"on another device, its kept copy too", false, [&](CommitRecord& r) { device(r, r.device + 7); }, torn,
       Listed::kCompleted},
      {"on another device, its file system without an identity", true,
       [&](CommitRecord& r) {
         device(r, r.device + 7);
         r.fileSystem = 0;
       },
       torn, Listed::kRestored},
      {"another file system at the same place", true, [](CommitRecord& r) { r.fileSystem ^= 1; }, torn,
       Listed::kChanged},
      {"numbered anew", true, renumbered, torn, Listed::kRestored},
      {"numbered anew, its kept copy too", false, renumbered, torn, Listed::kCompleted},
      {"numbered anew, and edited since", true, renumbered, edited, Listed::kChanged},
      {"numbered anew where the numbers last", true,
       [](CommitRecord& r) {
         r.inode += 1000;
         r.hiddenCopy.inode += 1000;
       },
       torn, Listed::kChanged},
  };
  for (const Case& c : cases) {
    for (const std::string& path : {letter, backup, kept, journal}) unlink(path.c_str());
    WriteFile(letter, c.file);
    WriteFile(c.withBackup ? backup : kept, c.withBackup ? kOldText : kNewText);
    CommitRecord record = RecordOfLetter(c.withBackup);
    ASSERT_NE(record.fileSystem, static_cast<std::uint64_t>(record.device)) << "a file system of its own identity";
    c.remount(record);
    LeaveJournal(record);

    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(report.restored, c.listed == Listed::kRestored ? here : none) << c.what;
    EXPECT_EQ(report.completed, c.listed == Listed::kCompleted ? here : none) << c.what;
    EXPECT_EQ(report.changed, c.listed == Listed::kChanged ? here : none) << c.what;
    const std::string after = c.listed == Listed::kRestored    ? kOldText
                              : c.listed == Listed::kCompleted ? kNewText
                                                               : c.file;
    EXPECT_EQ(ReadFile(letter), after) << c.what;
    EXPECT_EQ(Exists(journal), c.listed == Listed::kChanged) << c.what;
    if (!c.withBackup) {
      EXPECT_EQ(Exists(kept), c.listed == Listed::kChanged) << c.what << ": a proven kept copy goes";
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
      WriteFile(letter, TornText(), mode);
      ASSERT_EQ(chmod(letter.c_str(), mode), 0);
      WriteFile(withBackup ? backup : kept, withBackup ? kOldText : kNewText);
      const std::string mark = EncodeRecord(RecordOfLetter(withBackup));
      if (setxattr(letter.c_str(), kMarkAttribute, mark.data(), mark.size(), 0) != 0) {
        GTEST_SKIP() << "no extended attributes here";
      }
      const std::string what = std::to_string(mode) + (withBackup ? " with a backup" : " with a kept copy");
      NewRun();
      EXPECT_EQ(Process(), withBackup ? Outcome::kCommitted : Outcome::kNoHits) << what;
      EXPECT_EQ(ReadFile(letter), kNewText) << what;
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
  struct Case {
    const char* what;
    bool folderGone;
  };
  for (const Case c : {Case{"its folder gone", true}, Case{"its file changed since", false}}) {
    WriteFile(letter, "Dear abc,\r\nedited\r\n");
    WriteFile(backup, kOldText);
    CommitRecord record = RecordOfLetter(true);
    if (c.folderGone) record.folder = folder + "/gone";
    LeaveJournal(record);
    const std::vector<std::string> path{PathOfRecord(record)};

    const RecoveryReport first = RecoverInterruptedCommits();
    EXPECT_EQ(first.gone, c.folderGone ? path : none) << c.what;
    EXPECT_EQ(first.changed, c.folderGone ? none : path) << c.what;
    EXPECT_TRUE(RecordSeen()) << c.what;
    EXPECT_TRUE(RecoverInterruptedCommits().Empty()) << c.what << ": named once";
    EXPECT_FALSE(Exists(journal)) << c.what;
    EXPECT_EQ(ReadFile(letter), "Dear abc,\r\nedited\r\n") << c.what;
    EXPECT_EQ(ReadFile(backup), kOldText) << c.what;
    unlink(journal.c_str());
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
