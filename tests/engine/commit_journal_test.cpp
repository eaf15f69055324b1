#include "engine/journal/commit_journal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "common/vocabulary.h"
#include "engine/recovery/recovery.h"
#include "engine/run_search_replace.h"
#include "process_fixture.h"

namespace engine {
namespace {

using testing::Exists;
using testing::ReadFile;
using testing::StatOf;

class RecordLife : public testing::ProcessFixture {
 protected:
  // The first write into LETTER.TXT stores half of what it is given and the
  // next ones fail, a restore's too: the file is left torn.
  static void TearTheFile(testing::FailureScope& failures) {
    failures.ShortWrite("LETTER.TXT", 1);
    failures.Fail(sys::Call::Write, "LETTER.TXT", EIO, 2);
    failures.Fail(sys::Call::Write, "LETTER.TXT", EIO, 3);
  }
  // A run over the old LETTER.TXT left torn: with backups by a write cut
  // short, without them (a shorter text, from the kept copy in whole
  // blocks) by a failed cut.
  void StartTorn(bool makeBackups) {
    StartAgain(makeBackups, makeBackups ? "xyz" : "x");
    testing::FailureScope failures;
    if (makeBackups) {
      TearTheFile(failures);
    } else {
      failures.Fail(sys::Call::Truncate, "LETTER.TXT", EIO);
    }
    EXPECT_EQ(Process(), (makeBackups ? FileOutcome{Outcome::kOldTextInBackup}
                                      : FileOutcome{.what = Outcome::kNewTextKeptIn, .kept = "TEMP0001.NEWBAK"}));
    EXPECT_EQ(ReadFile(letter), makeBackups ? TornText() : TornShortText());
  }
  // The record of LETTER.TXT's commit as the run makes it durable.
  CommitRecord Overwriting(const std::string& fresh = kNewText, const std::string& replacement = "xyz") const {
    CommitRecord r;
    r.phase = CommitRecord::Phase::kOverwrite;
    r.folder = folder;
    r.name = "LETTER.TXT";
    r.device = StatOf(letter).st_dev;
    r.inode = StatOf(letter).st_ino;
    r.oldSize = std::string(kOldText).size();
    r.oldSum = testing::SumOf(kOldText);
    r.newSize = fresh.size();
    r.newSum = testing::SumOf(fresh);
    NoteCommitOf(letter, r, replacement);
    return r;
  }
  // The one record of the one journal a run left.
  StoredRecord LeftRecord() const {
    const std::vector<std::string> journals = Journals();
    EXPECT_EQ(journals.size(), 1u);
    const std::vector<StoredRecord> records = journals.empty() ? std::vector<StoredRecord>{} : RecordsIn(journals[0]);
    EXPECT_EQ(records.size(), 1u);
    return records.empty() ? StoredRecord{} : records[0];
  }
  static bool Marked(const std::string& path) { return getxattr(path.c_str(), kMarkAttribute, nullptr, 0) >= 0; }
  const std::vector<std::string> here{folder + "/LETTER.TXT"};
};

// Another run tells a live run's journal by its lock: it must be held from
// the moment the journal is made.
TEST_F(RecordLife, TheRunsJournalIsLockedFromTheMomentItIsMade) {
  bool looked = false;
  progress.onTick = [&] {
    if (looked) return;
    looked = true;
    ASSERT_EQ(Journals().size(), 1u) << "made before the first pass over the text";
    const int other = open((state.Journals() + "/" + Journals()[0]).c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    close(other);
  };
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_TRUE(looked);
}

// The record rides on the torn file itself: a run under another state
// directory (another HOME, sudo) puts the file right before it handles it,
// and never takes the torn text for the old one.
TEST_F(RecordLife, ATornFileIsPutRightByARunUnderAnyStateDirectory) {
  for (const bool makeBackups : {true, false}) {
    StartTorn(makeBackups);
    EXPECT_TRUE(Marked(letter));
    EndRun();
    const testing::StateHome elsewhere(dir.Path(".other-state"));
    NewRun(makeBackups, makeBackups ? "xyz" : "x");
    // Given back the old text, the file is then committed; given its whole
    // new text, it has no hits left.
    EXPECT_EQ(Process(), makeBackups ? Outcome::kCommitted : Outcome::kNoHits) << makeBackups;
    EXPECT_EQ(ReadFile(letter), makeBackups ? kNewText : kShortText);
    if (makeBackups) {
      EXPECT_EQ(ReadFile(backup), kOldText) << "the old text, not the torn one";
    }
    EXPECT_FALSE(Marked(letter));
    EXPECT_FALSE(Exists(dir.Path("TEMP0001.NEWBAK")));
  }
}

// A mark on a file that others may write could be theirs: it is resolved
// by the same checks of the copies, which the user's own runs made.
TEST_F(RecordLife, AMarkOnAFileOthersMayWriteIsResolvedByItsCopies) {
  {
    testing::FailureScope failures;
    TearTheFile(failures);
    EXPECT_NE(Process(), Outcome::kCommitted);
  }
  EndRun();
  ASSERT_EQ(chmod(letter.c_str(), 0666), 0);
  const testing::StateHome elsewhere(dir.Path(".other-state"));
  NewRun();
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText);
}

// A commit that completes leaves no mark, and a commit whose file takes
// no mark keeps its record beside the file until it is done.
TEST_F(RecordLife, ACommitLeavesNoMarkAndWithoutOneKeepsItsRecordBesideTheFile) {
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_FALSE(Marked(letter));
  StartAgain();
  {
    testing::FailureScope failures;
    failures.Lack(sys::Feature::kAttributes, "LETTER.TXT");
    TearTheFile(failures);
    EXPECT_NE(Process(), Outcome::kCommitted);
  }
  EXPECT_FALSE(Marked(letter));
  EXPECT_TRUE(Exists(dir.Path(".LETTER.TXT.journal")));
  EndRun();
  const testing::StateHome elsewhere(dir.Path(".other-state"));
  NewRun();
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_FALSE(Exists(dir.Path(".LETTER.TXT.journal")));
}

TEST_F(RecordLife, ACommitClosesItsRecordAndTheRunRemovesItsJournal) {
  EXPECT_EQ(Process(), Outcome::kCommitted);
  const StoredRecord stored = LeftRecord();
  EXPECT_FALSE(stored.open);
  EXPECT_EQ(stored.record.name, "LETTER.TXT");
  EXPECT_EQ(Journals(), std::vector<std::string>{run->journal.OwnName()});
  EndRun();
  EXPECT_TRUE(Journals().empty());
}

// With backups the file gets its old text back, without them its new text
// from the kept copy.
TEST_F(RecordLife, ATornFileKeepsItsRecordOpenUntilRecoveryPutsItRight) {
  const std::string keptName = "TEMP0001.NEWBAK";
  for (const bool makeBackups : {true, false}) {
    StartTorn(makeBackups);
    EndRun();
    CommitRecord expected = Overwriting(makeBackups ? kNewText : kShortText, makeBackups ? "xyz" : "x");
    if (makeBackups) {
      expected.backup = "LETTER.BAK";
      // The backup's copy as it was made, under its hidden name.
      expected.hidden = ".LETTER.BAK.new";
      expected.hiddenCopy = KeyOf(StatOf(backup));
    } else {
      expected.keptFolder = folder;
      expected.kept = keptName;
      expected.keptCopy = KeyOf(StatOf(dir.Path(keptName)));
      expected.oldBlocks = testing::SumOf(ReadFile(dir.Path(keptName)).substr(expected.newSize));
    }
    const StoredRecord stored = LeftRecord();
    EXPECT_TRUE(stored.open);
    EXPECT_EQ(stored.record, expected);

    const RecoveryReport report = RecoverInterruptedCommits();
    const std::vector<std::string> none{};
    EXPECT_EQ(report.restored, makeBackups ? here : none);
    EXPECT_EQ(report.completed, makeBackups ? none : here);
    EXPECT_TRUE(report.unresolved.empty());
    EXPECT_EQ(report.recordsFolder, state.Journals());
    EXPECT_EQ(ReadFile(letter), makeBackups ? kOldText : kShortText);
    EXPECT_FALSE(Exists(dir.Path(keptName)));
    EXPECT_TRUE(Journals().empty());
    if (makeBackups) {
      EXPECT_EQ(StatOf(letter).st_mtim.tv_sec, 1'000'000'000) << "with its old time";
      EXPECT_EQ(ReadFile(backup), kOldText);
    }
  }
}

// A commit broken off once its file may be written over, here by the run
// window in the first block of the rewrite: its record stays open, and the
// next start gives the file its old text.
TEST_F(RecordLife, ACommitBrokenOffDuringTheOverwriteLeavesItsRecordOpen) {
  struct Broken {};
  const int measured = 1;  // the one block of the pass that measures the new text
  progress.onTick = [&] {
    if (progress.ticks > measured) throw Broken{};
  };
  EXPECT_THROW(Process(), Broken);
  EndRun();
  EXPECT_TRUE(LeftRecord().open);
  RecoverInterruptedCommits();
  EXPECT_EQ(ReadFile(letter), kOldText);
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_TRUE(Journals().empty());
}

// The copy may go once the user sees the file holds its old text: the
// record must still know that text for whole.
TEST_F(RecordLife, WithoutBackupsAFileTheOverwriteNeverReachedIsWholeWithoutItsCopy) {
  StartAgain(false);
  {
    testing::FailureScope failures;
    failures.Fail(sys::Call::Write, "LETTER.TXT", EIO);
    EXPECT_EQ(Process(), (FileOutcome{.what = Outcome::kNewTextKeptIn, .kept = "TEMP0001.NEWBAK"}));
  }
  ASSERT_EQ(ReadFile(letter), kOldText);
  EndRun();
  ASSERT_EQ(unlink(dir.Path("TEMP0001.NEWBAK").c_str()), 0);
  EXPECT_TRUE(RecoverInterruptedCommits().Empty());
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(ReadFile(letter), kOldText);
}

// The run's end makes its journal's removal, or the "done" of its closed
// records, durable before the run reports its hits: where that flush
// fails, a record may be found open after a power cut, and the run ends in
// the error trap instead.
TEST_F(RecordLife, AJournalThatCannotBeFlushedAtTheRunsEndIsAnError) {
  // Fails every flush once the file's outcome is shown.
  class FlushesFailAfterTheFile final : public RunObserver, public sys::CallWatcher {
   public:
    sys::Verdict Before(const sys::ChangeCall& call) override {
      const bool flush = call.change == sys::Change::kSync || call.change == sys::Change::kSyncData;
      return failing && flush ? sys::Verdict::kFail : sys::Verdict::kRun;
    }
    void After(const sys::ChangeCall&, long) override {}
    void Begin() override {}
    void List(const std::string&) override {}
    void ListUnopened(const std::string&, FolderTrouble) override {}
    void Show(const FileOutcome& outcome) override {
      shown = outcome;
      failing = true;
    }
    void Pause(int) override {}
    void Report(std::int32_t) override { reported = true; }
    void Turn() override {}
    void Writing() override {}
    void Tick() override {}
    FileOutcome shown;
    bool failing = false;
    bool reported = false;
  };
  for (const bool torn : {false, true}) {
    StartAgain();
    EndRun();
    FlushesFailAfterTheFile run;
    testing::FailureScope failures;
    if (torn) TearTheFile(failures);  // its record stays open
    sys::Watch(&run);
    const int raised = testing::NumberRaised([&] { RunSearchReplace("abc", "xyz", "*.TXT", 1, common::kTrue, run); });
    sys::Watch(nullptr);
    EXPECT_EQ(raised, common::error::kDeviceIo) << torn;
    EXPECT_FALSE(run.reported) << torn;
    EXPECT_EQ(run.shown, torn ? Outcome::kOldTextInBackup : Outcome::kCommitted);
  }
}

TEST_F(RecordLife, WhereTheStateDirectoryCannotBeMadeTheRecordGoesBesideTheFile) {
  testing::WriteFile(dir.Path("NO-STATE"), "");  // no directory can be made beneath a file
  const testing::StateHome nowhere(dir.Path("NO-STATE"));
  const std::string beside = dir.Path(".LETTER.TXT.journal");
  NewRun();
  EXPECT_EQ(Process(), Outcome::kCommitted);
  EXPECT_FALSE(Exists(beside)) << "closed with the commit";

  StartAgain();
  {
    testing::FailureScope failures;
    TearTheFile(failures);
    EXPECT_EQ(Process(), Outcome::kOldTextInBackup);
  }
  EndRun();
  const std::vector<StoredRecord> records = DecodeRecords(ReadFile(beside));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_TRUE(records[0].open);
  EXPECT_EQ(records[0].record.backup, "LETTER.BAK");

  NewRun();
  EXPECT_EQ(Process(), Outcome::kCommitted) << "healed from its backup first, then handled";
  EXPECT_EQ(ReadFile(letter), kNewText);
  EXPECT_EQ(ReadFile(backup), kOldText);
  EXPECT_FALSE(Exists(beside));

  // Nor beside the file (a folder the user may not write into): the file
  // is left alone, and says why.
  for (const bool makeBackups : {true, false}) {
    StartAgain(makeBackups);
    testing::FailureScope failures;
    failures.Fail(sys::Call::Open, ".LETTER.TXT.journal", EACCES);
    EXPECT_EQ(Process(), Outcome::kNoPlaceForRecord) << makeBackups;
    EXPECT_EQ(ReadFile(letter), kOldText);
    EXPECT_FALSE(Exists(backup));
  }
}

}  // namespace
}  // namespace engine
