// Power cuts inside an undo (tests/support/power_cut.h), each followed by
// the next start's healing on what the disk could hold afterwards, and a
// run that reaches every file: right after the start (on what a second
// cut just after its report leaves, where the first tore the most) and
// after that run, each file holds the run's text and its backup the old
// one, or the file the old text and its backup the run's, never one text
// twice or a mix; the healing named every file it put right, no record
// stays open, and nothing but the files, their backups and the state
// folder is left. A cut in that healing in turn is healed by the start
// after it, and a torn file the user edits before the next start keeps
// the edit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/vocabulary.h"
#include "engine/files/own_files.h"
#include "engine/files/run_time_error.h"
#include "engine/journal/commit_journal.h"
#include "engine/recovery/recovery.h"
#include "engine/run_search_replace.h"
#include "engine/run_undo.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/process_fixture.h"
#include "tests/engine/series_texts.h"
#include "tests/engine/start_after_cut.h"
#include "tests/support/no_progress.h"
#include "tests/support/power_cut.h"

namespace engine {
namespace {

using test_support::PowerCut;
using testing::ReadFile;
namespace fs = std::filesystem;

struct Series {
  const char* name;
  const char* replace;  // for "abc": longer or shorter
  PowerCut::Marks marks;
  int files;
  PowerCut::Disk disk = PowerCut::Disk::kUnix;
};

void PrintTo(const Series& s, std::ostream* os) { *os << s.name; }

std::string FileName(int file) { return "F" + std::to_string(10 + file) + ".TXT"; }
std::string BackupName(int file) { return "F" + std::to_string(10 + file) + ".BAK"; }

constexpr const char* kFates[] = {"all lost", "all kept", "all torn", "drawn"};

// The files of one series in a fresh folder, changed by a whole run with
// backups, then undone as far as a power cut lets the undo come.
class Scene {
 public:
  explicit Scene(const Series& s) : s_(s) {
    fs::create_directories(docs);
    fs::create_directories(state.Journals());
    for (int i = 0; i < s.files; ++i) {
      old.push_back(testing::SeriesOldText(i, 9000));
      fresh.push_back(testing::SeriesNewText(old.back(), s.replace));
      testing::WriteFile(docs + "/" + FileName(i), old.back());
    }
    testing::FailureScope disk;
    LackWhatTheDiskLacks(disk);
    test_support::FlushesPretended quick;
    RunSearchReplace("abc", s.replace, "docs/*.TXT", s.files, common::kTrue, unseen_);
  }

  // The undo to the cut, and what the disk holds after it; the calls that
  // could change the disk before the cut.
  int UndoToCut(int cutAt, PowerCut::Fate fate) {
    PowerCut cut(Roots(), cutAt, s_.marks, s_.disk);
    try {
      RunUndo("docs", RunMode::kCommit, unseen_);
    } catch (const RunTimeError&) {
      EXPECT_TRUE(cut.Happened()) << "only the cut stops an undo";
    }
    const int changes = cut.Changes();
    cut.WriteOut(fate);
    return changes;
  }
  // A run that reaches every file, finds no hit and commits nothing.
  void RunOver() {
    test_support::FlushesPretended quick;
    RunSearchReplace("no such text", "", "docs/*.TXT", s_.files, common::kTrue, unseen_);
  }
  // Whether `bytes` are what a cut leaves of an undo's kept copy (the text
  // before the run, then the block sums of the run's). On FAT such a copy
  // is named before it is made, and while its durable record names it by
  // its name alone, not yet by its file, the start cannot prove it the
  // record's and leaves it, as it leaves a run's.
  bool CutKeptCopy(const std::string& bytes) const {
    for (std::size_t i = 0; i < old.size(); ++i) {
      if (testing::IsCutCopyOf(bytes, testing::KeptCopyOf(fresh[i], old[i]))) return true;
    }
    return false;
  }
  // On FAT, outside a cut's watch: no marks, no unnamed files.
  void LackWhatTheDiskLacks(testing::FailureScope& scope) const {
    if (s_.disk != PowerCut::Disk::kFat) return;
    scope.Lack(sys::Feature::kAttributes);
    scope.Lack(sys::Feature::kUnnamedFiles);
  }
  std::vector<std::string> Roots() const { return {dir.Path(""), docs}; }
  std::string File(int i) const { return ReadFile(docs + "/" + FileName(i)); }
  std::string Backup(int i) const { return ReadFile(docs + "/" + BackupName(i)); }
  // The open records left in the state folder.
  int OpenRecords() const {
    int open = 0;
    for (const auto& entry : fs::directory_iterator(state.Journals())) {
      for (const StoredRecord& stored : DecodeRecords(ReadFile(entry.path().string()))) open += stored.open;
    }
    return open;
  }

  testing::TempDir dir;
  testing::StateHome state{dir.Path(".state")};
  const std::string docs = dir.Path("docs");
  std::vector<std::string> old, fresh;

 private:
  const Series& s_;
  NoRunWindow unseen_;
};

class UndoPowerCut : public ::testing::TestWithParam<Series> {
 protected:
  // Runs the replacement whole, then its undo to the cut, writes out what
  // the disk holds after it, and judges the next start on it; with `heal`,
  // the start after a cut in that one's healing. Gives the calls that
  // could change the disk before the cut, and whether the healing's cut
  // came.
  int CutAndJudge(int cutAt, PowerCut::Fate fate, int healAt = 0, PowerCut::Fate healFate = {}, bool* healCut = nullptr) {
    const Series& s = GetParam();
    Scene scene(s);
    const int changes = scene.UndoToCut(cutAt, fate);
    std::string where = "cut at " + std::to_string(cutAt) + ", " + kFates[fate.kind] + " by seed " +
                        std::to_string(fate.seed);
    if (healAt > 0) {
      PowerCut cut(scene.Roots(), healAt, s.marks, s.disk);
      RecoverInterruptedCommits();
      *healCut = cut.Happened();
      cut.WriteOut(healFate);
      where += ", its healing cut at " + std::to_string(healAt) + ", " + kFates[healFate.kind];
    }
    testing::FailureScope disk;
    scene.LackWhatTheDiskLacks(disk);
    std::vector<std::string> before;
    for (int i = 0; i < s.files; ++i) before.push_back(scene.File(i));
    const RecoveryReport report = testing::StartAfterCut(cutAt, fate, scene.Roots(), s.marks, s.disk);
    scene.LackWhatTheDiskLacks(disk);  // as a cut's watch ends, the disk has them all again
    EXPECT_TRUE(report.unresolved.empty()) << where << ": " << report.unresolved.front();
    const std::string folder = fs::canonical(scene.docs).string();
    // Each file and its backup one text each, the two texts, right after
    // the start and after a run that reaches the files: the run commits
    // nothing that could hide a wrong heal.
    const auto judge = [&](const std::string& when) {
      for (int i = 0; i < s.files; ++i) {
        const std::string file = scene.File(i), backup = scene.Backup(i);
        const bool undone = file == scene.old[i] && backup == scene.fresh[i];
        const bool notYet = file == scene.fresh[i] && backup == scene.old[i];
        EXPECT_TRUE(undone || notYet) << where << ", " << when << ": " << FileName(i) << " holds " << file.size()
                                      << " bytes, its backup " << backup.size();
      }
    };
    judge("after the start");
    EXPECT_EQ(scene.OpenRecords(), 0) << where << ": after the start's report";
    for (int i = 0; i < s.files; ++i) {
      const std::string path = folder + "/" + FileName(i);
      if (before[i] != scene.File(i) && before[i] != scene.Backup(i)) {
        const auto named = std::count(report.restored.begin(), report.restored.end(), path) +
                           std::count(report.completed.begin(), report.completed.end(), path);
        EXPECT_GT(named, 0) << where << ": " << FileName(i) << " was put right unnamed";
      }
    }
    scene.RunOver();
    judge("after the next run");
    for (const std::string& in : {scene.dir.Path(""), scene.docs, scene.state.Journals()}) {
      for (const auto& entry : fs::directory_iterator(in)) {
        const std::string name = entry.path().filename().string();
        if (IsJournalName(name)) {
          for (const StoredRecord& stored : DecodeRecords(ReadFile(entry.path().string()))) {
            EXPECT_FALSE(stored.open) << where << ": a record of " << stored.record.name << " stays open";
          }
        }
        const bool ours = entry.is_directory() || name.starts_with("undo-") ||
                          (name.size() == 7 && name[0] == 'F' && (name.ends_with(".TXT") || name.ends_with(".BAK")));
        const bool unproven = s.disk == PowerCut::Disk::kFat && IsKeptCopyName(name) &&
                              scene.CutKeptCopy(ReadFile(entry.path().string()));
        EXPECT_TRUE(ours || unproven || IsJournalName(name)) << where << ": " << name << " is left over";
      }
    }
    return changes;
  }
};

TEST_P(UndoPowerCut, LosesNeitherText) {
  const int changes = CutAndJudge(0, {PowerCut::Fate::kKeepAll});
  ASSERT_GT(changes, 10);
  for (int cutAt = 1; cutAt <= changes + 1 && !HasFailure(); ++cutAt) {
    const auto seed = static_cast<std::uint32_t>(cutAt);
    std::vector<PowerCut::Fate> fates = {{PowerCut::Fate::kDraw, seed}};
    // One file shows every fate; of two, what one does to the other.
    if (GetParam().files == 1) {
      fates.insert(fates.end(), {{PowerCut::Fate::kLoseAll}, {PowerCut::Fate::kKeepAll}, {PowerCut::Fate::kTearAll, seed}});
    }
    for (const PowerCut::Fate fate : fates) CutAndJudge(cutAt, fate);
  }
}

TEST_P(UndoPowerCut, ACutWhileHealingIsHealedByTheNextStart) {
  if (GetParam().files > 1) GTEST_SKIP() << "one file shows it";
  const int changes = CutAndJudge(0, {PowerCut::Fate::kKeepAll});
  for (int cutAt = 1; cutAt <= changes && !HasFailure(); ++cutAt) {
    const auto seed = static_cast<std::uint32_t>(cutAt);
    const PowerCut::Fate first{cutAt % 2 ? PowerCut::Fate::kTearAll : PowerCut::Fate::kDraw, seed};
    bool cut = true;
    for (int healAt = 1; cut && !HasFailure(); ++healAt) {
      CutAndJudge(cutAt, first, healAt, {healAt % 2 ? PowerCut::Fate::kTearAll : PowerCut::Fate::kDraw, seed}, &cut);
    }
  }
}

// A cut that tears the file in the undo's overwrite, then the user's edit
// of it in place before the next start: saved short, or a few bytes typed
// over it. The edit stays, after the start and after the next run, and so
// do both texts: the run's in the backup, which took it before the file
// was written, and the one before in the kept copy, its text alone once
// the record goes.
TEST_P(UndoPowerCut, ACutThenAnEditOfTheTornFileKeepsTheEdit) {
  const Series& s = GetParam();
  if (s.files > 1) GTEST_SKIP() << "one file shows it";
  // Whether the cut tears the file, and then that the edit stays.
  const auto cutAndEdit = [&](int cutAt, bool saved) {
    Scene scene(s);
    scene.UndoToCut(cutAt, {PowerCut::Fate::kTearAll, static_cast<std::uint32_t>(cutAt)});
    testing::FailureScope disk;
    scene.LackWhatTheDiskLacks(disk);
    std::string now = scene.File(0);
    if (now == scene.old[0] || now == scene.fresh[0]) return false;
    if (saved) {
      now = "the user's own text, saved in its place.\r\n";
    } else {
      now.replace(100, 15, "typed by hand..");
    }
    const int fd = ::open((scene.docs + "/" + FileName(0)).c_str(), O_WRONLY | (saved ? O_TRUNC : 0));
    EXPECT_GE(fd, 0);
    const std::string written = saved ? now : now.substr(100, 15);
    EXPECT_EQ(::pwrite(fd, written.data(), written.size(), saved ? 0 : 100), static_cast<ssize_t>(written.size()));
    ::close(fd);
    const std::string where = "cut at " + std::to_string(cutAt) + (saved ? ", saved short" : ", typed over");
    sys::PretendBoot("after " + where);
    const RecoveryReport report = RecoverInterruptedCommits();
    EXPECT_EQ(report.changed, std::vector<std::string>{fs::canonical(scene.docs).string() + "/" + FileName(0)})
        << where;
    EXPECT_TRUE(report.restored.empty() && report.completed.empty() && report.unresolved.empty()) << where;
    EXPECT_TRUE(scene.File(0) == now) << where << ": after the start, " << scene.File(0).size() << " bytes";
    scene.RunOver();
    EXPECT_TRUE(scene.File(0) == now) << where << ": after the next run, " << scene.File(0).size() << " bytes";
    // Named once, the record goes at the start after.
    RecoverInterruptedCommits();
    sys::ForgetBoot();
    EXPECT_TRUE(scene.Backup(0) == scene.fresh[0]) << where << ": the backup holds " << scene.Backup(0).size();
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(scene.dir.Path(""))) {
      if (entry.path().extension() == ".NEWBAK") kept.push_back(ReadFile(entry.path().string()));
    }
    EXPECT_EQ(kept, std::vector<std::string>{scene.old[0]}) << where;
    return true;
  };
  const int changes = Scene(s).UndoToCut(0, {PowerCut::Fate::kKeepAll});
  int edited = 0;
  for (int cutAt = 1; cutAt <= changes && !HasFailure(); ++cutAt) {
    // Saved short by one editor, or typed over in place by another.
    if (cutAndEdit(cutAt, true) && cutAndEdit(cutAt, false)) ++edited;
  }
  EXPECT_GT(edited, 0) << "no cut tore the file";
  RecordProperty("edited", edited);
}

INSTANTIATE_TEST_SUITE_P(Undo, UndoPowerCut,
                         ::testing::Values(Series{"Growing", "wxyz123", PowerCut::Marks::kKept, 1},
                                           Series{"ShrinkingWithoutMarks", "x", PowerCut::Marks::kRefused, 1},
                                           Series{"TwoFiles", "xyz!", PowerCut::Marks::kKept, 2},
                                           Series{"GrowingOnFat", "wxyz123", PowerCut::Marks::kRefused, 1,
                                                  PowerCut::Disk::kFat}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
