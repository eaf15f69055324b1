// Power cuts inside an undo (tests/support/power_cut.h), each followed by
// the next start's healing on what the disk could hold afterwards, and a
// run that reaches every file: each file holds the run's text and its
// backup the old one, or the file the old text and its backup the run's,
// never one text twice or a mix; the healing named every file it put
// right, no record stays open, and nothing but the files, their backups
// and the state folder is left. A cut in that healing in turn is healed by
// the start after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/vocabulary.h"
#include "engine/files/run_time_error.h"
#include "engine/journal/commit_journal.h"
#include "engine/recovery/recovery.h"
#include "engine/run_search_replace.h"
#include "engine/run_undo.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/series_texts.h"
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
};

void PrintTo(const Series& s, std::ostream* os) { *os << s.name; }

std::string FileName(int file) { return "F" + std::to_string(10 + file) + ".TXT"; }
std::string BackupName(int file) { return "F" + std::to_string(10 + file) + ".BAK"; }

constexpr const char* kFates[] = {"all lost", "all kept", "all torn", "drawn"};

class UndoPowerCut : public ::testing::TestWithParam<Series> {
 protected:
  // Runs the replacement whole, then its undo to the cut, writes out what
  // the disk holds after it, and judges the next start on it; with `heal`,
  // the start after a cut in that one's healing. Gives the calls that
  // could change the disk before the cut, and whether the healing's cut
  // came.
  int CutAndJudge(int cutAt, PowerCut::Fate fate, int healAt = 0, PowerCut::Fate healFate = {}, bool* healCut = nullptr) {
    const Series& s = GetParam();
    testing::TempDir dir;
    testing::StateHome state(dir.Path(".state"));
    const std::string docs = dir.Path("docs");
    fs::create_directories(docs);
    fs::create_directories(state.Journals());
    std::vector<std::string> old, fresh;
    for (int i = 0; i < s.files; ++i) {
      old.push_back(testing::SeriesOldText(i, 9000));
      fresh.push_back(testing::SeriesNewText(old.back(), s.replace));
      testing::WriteFile(docs + "/" + FileName(i), old.back());
    }
    NoRunWindow unseen;
    {
      test_support::FlushesPretended quick;
      RunSearchReplace("abc", s.replace, "docs/*.TXT", s.files, common::kTrue, unseen);
    }
    int changes = 0;
    {
      PowerCut cut({dir.Path(""), docs}, cutAt, s.marks);
      try {
        RunUndo("docs", RunMode::kCommit, unseen);
      } catch (const RunTimeError&) {
        EXPECT_TRUE(cut.Happened()) << "only the cut stops an undo";
      }
      changes = cut.Changes();
      cut.WriteOut(fate);
    }
    std::string where = "cut at " + std::to_string(cutAt) + ", " + kFates[fate.kind] + " by seed " +
                        std::to_string(fate.seed);
    if (healAt > 0) {
      PowerCut cut({dir.Path(""), docs}, healAt, s.marks);
      RecoverInterruptedCommits();
      *healCut = cut.Happened();
      cut.WriteOut(healFate);
      where += ", its healing cut at " + std::to_string(healAt) + ", " + kFates[healFate.kind];
    }
    std::vector<std::string> before;
    for (int i = 0; i < s.files; ++i) before.push_back(ReadFile(docs + "/" + FileName(i)));
    RecoveryReport report;
    {
      test_support::FlushesPretended quick;
      report = RecoverInterruptedCommits();
      // Reaches every file, finds no hit and commits nothing.
      RunSearchReplace("no such text", "", "docs/*.TXT", s.files, common::kTrue, unseen);
    }
    EXPECT_TRUE(report.unresolved.empty()) << where << ": " << report.unresolved.front();
    const std::string folder = fs::canonical(docs).string();
    for (int i = 0; i < s.files; ++i) {
      const std::string file = ReadFile(docs + "/" + FileName(i)), backup = ReadFile(docs + "/" + BackupName(i));
      const bool undone = file == old[i] && backup == fresh[i], notYet = file == fresh[i] && backup == old[i];
      EXPECT_TRUE(undone || notYet) << where << ": " << FileName(i) << " holds " << file.size() << " bytes, its backup "
                                    << backup.size();
      const std::string path = folder + "/" + FileName(i);
      if (before[i] != file && before[i] != ReadFile(docs + "/" + BackupName(i))) {
        const auto named = std::count(report.restored.begin(), report.restored.end(), path) +
                           std::count(report.completed.begin(), report.completed.end(), path);
        EXPECT_GT(named, 0) << where << ": " << FileName(i) << " was put right unnamed";
      }
    }
    for (const std::string& in : {dir.Path(""), docs, state.Journals()}) {
      for (const auto& entry : fs::directory_iterator(in)) {
        const std::string name = entry.path().filename().string();
        if (IsJournalName(name)) {
          for (const StoredRecord& stored : DecodeRecords(ReadFile(entry.path().string()))) {
            EXPECT_FALSE(stored.open) << where << ": a record of " << stored.record.name << " stays open";
          }
        }
        const bool ours = entry.is_directory() || name.starts_with("undo-") ||
                          (name.size() == 7 && name[0] == 'F' && (name.ends_with(".TXT") || name.ends_with(".BAK")));
        EXPECT_TRUE(ours || IsJournalName(name)) << where << ": " << name << " is left over";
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

INSTANTIATE_TEST_SUITE_P(Undo, UndoPowerCut,
                         ::testing::Values(Series{"Growing", "wxyz123", PowerCut::Marks::kKept, 1},
                                           Series{"ShrinkingWithoutMarks", "x", PowerCut::Marks::kRefused, 1},
                                           Series{"TwoFiles", "xyz!", PowerCut::Marks::kKept, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
