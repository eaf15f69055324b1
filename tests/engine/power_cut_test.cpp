// Power cuts during runs, each followed by the next run on what the disk
// could hold afterwards (tests/support/power_cut.h): the start's healing,
// then the same replacement. Whatever the cut dropped, a file that holds
// neither text carries its record, every file ends with its new text,
// every backup holds its file's old text, no record stays open, nothing
// but the files and their backups is left, and the healing named every
// file it put right. A run that ended well leaves no open record, so that
// an edit of a file before the next start stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/commit/backup_commit.h"
#include "engine/commit/run_context.h"
#include "engine/files/run_time_error.h"
#include "engine/internal/process_file.h"
#include "engine/journal/commit_journal.h"
#include "engine/recovery/recovery.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/process_fixture.h"
#include "tests/engine/series_texts.h"
#include "tests/engine/start_after_cut.h"
#include "tests/support/no_progress.h"
#include "tests/support/power_cut.h"
#include "tests/support/test_screen.h"
#include "tests/support/xfs_image.h"

namespace engine {
namespace {

using test_support::PowerCut;
using testing::ReadFile;
using testing::StateHome;
using testing::TempDir;
using testing::WriteFile;
namespace fs = std::filesystem;

enum class State {
  kThere,       // the state folder was made by an earlier run
  kNew,         // the first commit makes the state folder and the journal
  kUnwritable,  // records are kept beside their files
};

struct Series {
  const char* name;
  bool makeBackups;
  const char* replace;  // for "abc": longer or shorter
  State state;
  PowerCut::Marks marks;    // kRefused: the file system keeps no extended attributes
  int files;                // in docs/, of which every third has no hit
  std::size_t size;         // bytes of each
  int drawnCuts;            // 0: a cut before every call that changes the disk
  bool olderBackups = false;  // each file has a backup from before
  bool sharedBlocks = false;  // docs/ on XFS, where the backup shares the file's blocks
  bool putBack = false;       // the first file's flush after its overwrite fails: its old text goes back
  bool earlierRecord = false;  // an earlier run left the first file torn and its record open
  PowerCut::Disk disk = PowerCut::Disk::kUnix;  // kFat: no marks, no unnamed files, sizes in the folder entries
};

// What the runs after the cut lack too: FAT has neither marks nor unnamed
// files. (Each PowerCut gives them back as it ends: lack them after it.)
void LackWhatTheDiskLacks(const Series& s, testing::FailureScope& scope) {
  if (s.disk != PowerCut::Disk::kFat) return;
  scope.Lack(sys::Feature::kAttributes);
  scope.Lack(sys::Feature::kUnnamedFiles);
}

// An XFS image mounted for a series, in a folder of its own.
class SharedBlocksDisk {
 public:
  SharedBlocksDisk() : image_(folder_.Path("xfs.img"), MountPoint()) {}
  bool Mounted() const { return image_.Mounted(); }
  std::string MountPoint() const { return folder_.Path("docs"); }

 private:
  support::TempDir folder_{"wm-xfs"};  // outlives the image mounted in it
  test_support::XfsImage image_;
};

std::string OldText(int file, std::size_t size) { return testing::SeriesOldText(file, size); }
std::string NewText(const std::string& old, const std::string& replace) { return testing::SeriesNewText(old, replace); }

// Enough of a text to tell which it is.
std::string Glimpse(const std::string& text) {
  return std::to_string(text.size()) + " bytes \"" + text.substr(0, 24) + "...\"";
}

std::string FileName(int file) { return "F" + std::to_string(10 + file) + ".TXT"; }

// Whether `bytes` are what a cut leaves of a kept copy of the new text of
// one of the series' files (its old text's block sums after it).
bool CutCopyOfANewText(const Series& s, const std::string& bytes) {
  for (int i = 0; i < s.files; ++i) {
    const std::string old = OldText(i, s.size);
    if (testing::IsCutCopyOf(bytes, testing::KeptCopyOf(old, NewText(old, s.replace)))) return true;
  }
  return false;
}

bool Marked(const std::string& path) { return ::getxattr(path.c_str(), kMarkAttribute, nullptr, 0) >= 0; }

// Its writes torn, and the put-back's too: the record stays open.
void TearFirstFile() {
  const std::string name = FileName(0);
  sys::Arm({sys::Call::Write, 1, 0, name, true});
  sys::Arm({sys::Call::Write, 2, EIO, name});
  sys::Arm({sys::Call::Write, 3, EIO, name});
}

// One run as RunSearchReplace makes it, over every *.TXT of `docs`,
// without its window.
void RunOver(const std::string& docs, const Series& s) {
  const std::unique_ptr<RunContext> run(new RunContext{"abc", s.replace, s.makeBackups, OpenFolder(docs), {}, {}, {}, {}, {}});
  ASSERT_TRUE(run->work.Take());
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(docs)) {
    if (entry.path().extension() == ".TXT") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::int32_t hits = 0;
  NoProgress progress;
  for (const std::string& name : names) ProcessFile(*run, name, hits, progress);
  run->work.Remove();
}

// A fresh folder for one cut: the current directory holds the work file,
// docs/ the files, .state the journals.
class Fixture {
 public:
  Fixture(const Series& s, const std::string& docsRoot) {
    docs_ = (docsRoot.empty() ? dir_.Path("docs") : docsRoot + "/" + fs::path(dir_.Path("")).parent_path().filename().string());
    fs::create_directories(docs_);
    for (int i = 0; i < s.files; ++i) {
      WriteFile(Path(FileName(i)), OldText(i, s.size));
      if (s.olderBackups) WriteFile(Path(MakeBackupName(FileName(i))), "an older backup\n");
    }
    if (s.state == State::kThere) fs::create_directories(state_.Journals());
    if (s.state == State::kUnwritable) WriteFile(dir_.Path(".state"), "");
  }
  ~Fixture() {
    std::error_code ignored;
    if (docs_.rfind(dir_.Path(""), 0) != 0) fs::remove_all(docs_, ignored);
  }

  std::string Path(const std::string& name) const { return docs_ + "/" + name; }
  std::vector<std::string> Roots() const { return {dir_.Path(""), docs_}; }
  const std::string& Docs() const { return docs_; }

  // What the runs may leave: the files, their backups, the state folder.
  // On FAT also a kept copy of a /N run as a cut leaves it while the
  // durable record names it by its
  // name alone, not yet by its file (no unnamed files: the copy is named
  // before it is made): the start cannot prove such a copy the record's,
  // and leaves it.
  std::vector<std::string> Leftovers(const Series& s) const {
    std::vector<std::string> left;
    std::error_code none;
    for (const std::string& folder : {dir_.Path(""), docs_}) {
      for (const auto& entry : fs::directory_iterator(folder, none)) {
        const std::string name = entry.path().filename().string();
        const bool ours = entry.is_directory() || name == ".state" ||
                          (name.size() == 7 && name[0] == 'F' && (name.ends_with(".TXT") || name.ends_with(".BAK")));
        const bool unproven = s.disk == PowerCut::Disk::kFat && !s.makeBackups && IsKeptCopyName(name) &&
                              CutCopyOfANewText(s, ReadFile(entry.path().string()));
        if (!ours && !unproven) left.push_back(name);
      }
    }
    return left;
  }

  // The open records left in the state folder and, unless not asked,
  // beside the files.
  int OpenRecords(bool beside = true) const {
    int open = 0;
    std::error_code none;
    std::vector<std::string> folders{state_.Journals()};
    if (beside) folders.push_back(docs_);
    for (const std::string& folder : folders) {
      for (const auto& entry : fs::directory_iterator(folder, none)) {
        const std::string name = entry.path().filename().string();
        if (!IsJournalName(name) && !name.ends_with(".journal")) continue;
        for (const StoredRecord& stored : DecodeRecords(ReadFile(entry.path().string()))) open += stored.open;
      }
    }
    return open;
  }

 private:
  TempDir dir_;
  StateHome state_{dir_.Path(".state")};
  std::string docs_;
};

void PrintTo(const Series& s, std::ostream* os) { *os << s.name; }

class PowerCutTest : public ::testing::TestWithParam<Series> {
 protected:
  void TearDown() override { RecordProperty("cuts", cuts_); }

  screen::TestScreen ts;  // its clock makes the pauses cost nothing
  int cuts_ = 0;

  // A second cut, in the healing of the start after the first.
  struct HealCut {
    int at = 0;  // 0: none
    PowerCut::Fate fate;
    bool happened = false;
  };

  // Runs to the cut, writes out what the disk holds after it and judges the
  // next run on it. Gives the calls that could change the disk before it.
  int CutAndJudge(int cutAt, PowerCut::Fate fate, const std::string& docsRoot = "", HealCut* heal = nullptr) {
    const Series& s = GetParam();
    Fixture fixture(s, docsRoot);
    cuts_ += cutAt > 0;
    if (s.earlierRecord) {
      TearFirstFile();
      RunOver(fixture.Docs(), s);
      sys::Disarm();
      EXPECT_EQ(fixture.OpenRecords(), 1) << "the earlier run's";
    }
    int changes = 0;
    {
      PowerCut cut(fixture.Roots(), cutAt, s.marks, s.disk);
      if (s.putBack) sys::Arm({sys::Call::Sync, 2, EIO, FileName(0)});
      try {
        RunOver(fixture.Docs(), s);
      } catch (const RunTimeError&) {
        EXPECT_TRUE(cut.Happened()) << "only the cut stops a run";
      }
      sys::Disarm();
      changes = cut.Changes();
      cut.WriteOut(fate);
    }
    if (heal && heal->at > 0) {
      // The start's healing cut short in turn: what it wrote lost, kept or
      // torn as the cut draws it.
      PowerCut cut(fixture.Roots(), heal->at, s.marks, s.disk);
      RecoverInterruptedCommits();
      heal->happened = cut.Happened();
      cut.WriteOut(heal->fate);
    }
    testing::FailureScope disk;
    LackWhatTheDiskLacks(s, disk);
    constexpr const char* kFates[] = {"all lost", "all kept", "all torn", "drawn"};
    std::string where =
        "cut at " + std::to_string(cutAt) + ", " + kFates[fate.kind] + " by seed " + std::to_string(fate.seed);
    if (heal && heal->at > 0) {
      where += ", its healing cut at " + std::to_string(heal->at) + ", " + kFates[heal->fate.kind] + " by seed " +
               std::to_string(heal->fate.seed);
    }
    std::map<std::string, std::string> before;
    for (int i = 0; i < s.files; ++i) {
      const std::string name = FileName(i), old = OldText(i, s.size), now = ReadFile(fixture.Path(name));
      before[name] = now;
      if (now != old && now != NewText(old, s.replace)) {
        EXPECT_TRUE(Marked(fixture.Path(name)) || fs::exists(fixture.Path(BesideJournalName(name))))
            << where << ": " << name << " is torn without its record on it or beside it";
      }
    }

    const RecoveryReport report = testing::StartAfterCut(cutAt, fate, fixture.Roots(), s.marks, s.disk);
    EXPECT_TRUE(report.unresolved.empty()) << where << ": " << report.unresolved.front();
    for (int i = 0; i < s.files; ++i) {
      const std::string name = FileName(i), old = OldText(i, s.size), now = ReadFile(fixture.Path(name));
      const std::string path = fs::canonical(fixture.Docs()).string() + "/" + name;
      if (now != before[name]) {
        const bool named = std::count(report.restored.begin(), report.restored.end(), path) +
                               std::count(report.completed.begin(), report.completed.end(), path) > 0;
        EXPECT_TRUE(named) << where << ": " << name << " was put right unnamed";
      }
      // A record beside a file is healed when the run reaches it.
      if (s.state != State::kUnwritable) {
        EXPECT_TRUE(now == old || now == NewText(old, s.replace)) << where << ": after the start " << name
                                                                  << " holds neither text: " << Glimpse(now);
      }
    }
    // What the start settled stays settled, on its disk. (A record only
    // beside its file is the run's to find.)
    EXPECT_EQ(fixture.OpenRecords(false), 0) << where << ": after the start's report";
    test_support::FlushesPretended quick;
    RunOver(fixture.Docs(), s);
    for (int i = 0; i < s.files; ++i) {
      const std::string name = FileName(i), old = OldText(i, s.size);
      EXPECT_TRUE(ReadFile(fixture.Path(name)) == NewText(old, s.replace)) << where << ": " << name << " holds "
                                                                           << Glimpse(ReadFile(fixture.Path(name)));
      if (s.makeBackups && old != NewText(old, s.replace)) {
        const std::string backup = ReadFile(fixture.Path(MakeBackupName(name)));
        EXPECT_TRUE(backup == old) << where << ": the backup of " << name << " holds " << Glimpse(backup);
      }
    }
    EXPECT_EQ(fixture.OpenRecords(), 0) << where;
    EXPECT_EQ(fixture.Leftovers(s), std::vector<std::string>{}) << where;
    return changes;
  }

  // A cut before every call that changes the disk, and one after the last,
  // each with all that was not flushed lost, kept, torn, and drawn twice.
  void EveryCall(const std::string& docsRoot = "") {
    const int changes = CutAndJudge(0, {PowerCut::Fate::kKeepAll}, docsRoot);
    ASSERT_GT(changes, 10);
    for (int cutAt = 1; cutAt <= changes + 1 && !HasFailure(); ++cutAt) {
      const auto seed = static_cast<std::uint32_t>(cutAt);
      for (const PowerCut::Fate fate : {PowerCut::Fate{PowerCut::Fate::kLoseAll}, PowerCut::Fate{PowerCut::Fate::kKeepAll},
                                        PowerCut::Fate{PowerCut::Fate::kTearAll, seed},
                                        PowerCut::Fate{PowerCut::Fate::kDraw, seed},
                                        PowerCut::Fate{PowerCut::Fate::kDraw, seed + 7919}}) {
        CutAndJudge(cutAt, fate, docsRoot);
      }
    }
  }
};

TEST_P(PowerCutTest, LosesNothing) {
  const Series& s = GetParam();
  if (s.sharedBlocks) {
    const SharedBlocksDisk disk;
    if (!disk.Mounted()) GTEST_SKIP() << test_support::XfsImage::kWhyNot;
    return EveryCall(disk.MountPoint());
  }
  if (s.drawnCuts == 0) return EveryCall();
  const int changes = CutAndJudge(0, {PowerCut::Fate::kKeepAll});
  std::mt19937 random(12345);
  for (int i = 0; i < s.drawnCuts && !HasFailure(); ++i) {
    const int cutAt = 1 + static_cast<int>(random() % static_cast<unsigned>(changes + 1));
    CutAndJudge(cutAt, {i % 3 == 0 ? PowerCut::Fate::kTearAll : PowerCut::Fate::kDraw, static_cast<std::uint32_t>(random())});
  }
}

// A cut that tears the file, then a cut in the healing of the start after
// it (after a restore from the backup or a completion from the kept copy
// has begun): the start after that heals what is left, and nothing is lost.
TEST_P(PowerCutTest, ACutWhileHealingIsHealedByTheNextStart) {
  const Series& s = GetParam();
  if (s.sharedBlocks || s.putBack || s.earlierRecord || s.drawnCuts > 0) GTEST_SKIP() << "the plain runs cover it";
  const int changes = CutAndJudge(0, {PowerCut::Fate::kKeepAll});
  for (int cutAt = 1; cutAt <= changes && !HasFailure(); ++cutAt) {
    const auto seed = static_cast<std::uint32_t>(cutAt);
    HealCut heal{1, {PowerCut::Fate::kTearAll, seed}};
    for (heal.happened = true; heal.happened && !HasFailure(); ++heal.at) {
      heal.fate.kind = heal.at % 2 == 0 ? PowerCut::Fate::kDraw : PowerCut::Fate::kTearAll;
      CutAndJudge(cutAt, {PowerCut::Fate::kTearAll, seed}, "", &heal);
    }
  }
}

// A run that ends well, a cut after it that loses what it may, and an
// edit of each file in place before the next start (as editors that keep
// the inode save): the edit stays, and no record speaks of the files. Also
// where the run leaves the first file's record open (its writes failed):
// the others' records were closed all the same, durably at the run's end.
TEST_P(PowerCutTest, AnEditAfterARunThatEndedWellStays) {
  const Series& s = GetParam();
  if (s.sharedBlocks || s.putBack || s.earlierRecord) GTEST_SKIP() << "the plain runs cover it";
  constexpr const char* kEdit = "edited in place\r\n";
  for (const bool firstLeftOpen : {false, true}) {
    if (firstLeftOpen && s.files < 2) continue;
    for (const PowerCut::Fate fate : {PowerCut::Fate{PowerCut::Fate::kLoseAll}, PowerCut::Fate{PowerCut::Fate::kTearAll, 1},
                                      PowerCut::Fate{PowerCut::Fate::kDraw, 2}, PowerCut::Fate{PowerCut::Fate::kDraw, 3}}) {
      const std::string where = std::string(firstLeftOpen ? "its first record left open, " : "") + "seed " +
                                std::to_string(fate.seed);
      Fixture fixture(s, "");
      {
        PowerCut cut(fixture.Roots(), 0, s.marks, s.disk);
        for (int nth = 1; firstLeftOpen && nth <= 3; ++nth) sys::Arm({sys::Call::Write, nth, EIO, FileName(0)});
        RunOver(fixture.Docs(), s);
        sys::Disarm();
        cut.WriteOut(fate);
      }
      testing::FailureScope disk;
      LackWhatTheDiskLacks(s, disk);
      sys::PretendBoot("after the cut");
      for (int i = firstLeftOpen ? 1 : 0; i < s.files; ++i) {
        EXPECT_FALSE(Marked(fixture.Path(FileName(i)))) << FileName(i) << ", " << where;
        const int fd = ::open(fixture.Path(FileName(i)).c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, kEdit, std::string_view(kEdit).size()), static_cast<ssize_t>(std::string_view(kEdit).size()));
        ::close(fd);
      }
      test_support::FlushesPretended quick;
      const RecoveryReport report = RecoverInterruptedCommits();
      sys::ForgetBoot();
      EXPECT_TRUE(report.changed.empty() && report.unresolved.empty() && report.gone.empty()) << where;
      if (!firstLeftOpen) {
        EXPECT_TRUE(report.Empty()) << where;
      }
      RunOver(fixture.Docs(), s);
      for (int i = firstLeftOpen ? 1 : 0; i < s.files; ++i) {
        EXPECT_EQ(ReadFile(fixture.Path(FileName(i))), kEdit) << FileName(i) << ", " << where;
      }
      EXPECT_EQ(fixture.OpenRecords(), 0) << where;
    }
  }
}

// Another program saves the file (cuts it, rewrites it and flushes it)
// right after the commit's first write into it; the commit keeps what the
// file holds then as NAME.CHGBAK before it puts the old text back. Its
// writes are seen through the power cut, which the save's flush reaches.
class SaveMeanwhile final : public sys::CallWatcher {
 public:
  SaveMeanwhile(PowerCut& cut, std::string name) : cut_(cut), name_("/" + std::move(name)) { sys::Watch(this); }
  static constexpr std::string_view kSave = "a save\r\n";
  // Whether the save was made and flushed before the power went.
  bool Saved() const { return saved_; }

  sys::Verdict Before(const sys::ChangeCall& call) override { return cut_.Before(call); }
  void After(const sys::ChangeCall& call, long result) override {
    cut_.After(call, result);
    if (done_ || call.change != sys::Change::kWrite || !sys::detail::PathOf(call.fd).ends_with(name_)) return;
    done_ = true;
    const int fd = ::open(sys::detail::PathOf(call.fd).c_str(), O_RDWR | O_TRUNC | O_CLOEXEC);
    saved_ = fd >= 0 && ::write(fd, kSave.data(), kSave.size()) == static_cast<ssize_t>(kSave.size()) &&
             sys::Fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
  }

 private:
  PowerCut& cut_;
  std::string name_;
  bool done_ = false;
  bool saved_ = false;
};

// A power cut at any call after such a save, on a disk with unnamed files
// and on FAT: after the next start and run the save is in the file or in
// a NAME.CHGBAK beside it, and the backup holds the old text.
TEST(PowerCutOfAChangedFile, TheOtherProgramsSaveOutlastsIt) {
  for (const PowerCut::Disk disk : {PowerCut::Disk::kUnix, PowerCut::Disk::kFat}) {
    const Series s{.name = "", .makeBackups = true, .replace = "wxyz123", .state = State::kThere,
                   .marks = PowerCut::Marks::kKept, .files = 1, .size = 9000, .drawnCuts = 0, .disk = disk};
    const std::string name = FileName(0);
    const auto cutAndJudge = [&](int cutAt, PowerCut::Fate fate) {
      screen::TestScreen ts;
      Fixture fixture(s, "");
      bool saved = false;
      int changes = 0;
      {
        PowerCut cut(fixture.Roots(), cutAt, s.marks, s.disk);
        SaveMeanwhile save(cut, name);
        try {
          RunOver(fixture.Docs(), s);
        } catch (const RunTimeError&) {
          EXPECT_TRUE(cut.Happened()) << "only the cut stops a run";
        }
        saved = save.Saved();
        changes = cut.Changes();
        cut.WriteOut(fate);
      }
      testing::FailureScope lacks;
      LackWhatTheDiskLacks(s, lacks);
      test_support::FlushesPretended quick;
      RecoverInterruptedCommits();
      RunOver(fixture.Docs(), s);
      const std::string where = (disk == PowerCut::Disk::kFat ? "FAT, cut at " : "cut at ") + std::to_string(cutAt) +
                                ", fate " + std::to_string(fate.kind) + " by seed " + std::to_string(fate.seed);
      std::vector<std::string> holders;
      for (const auto& entry : fs::directory_iterator(fixture.Docs())) {
        const std::string found = entry.path().filename().string();
        if ((found == name || found.starts_with(name + ".")) && ReadFile(entry.path().string()) == SaveMeanwhile::kSave) {
          holders.push_back(found);
        }
      }
      if (saved) {
        EXPECT_FALSE(holders.empty()) << where << ": the save is lost";
      }
      const std::string backup = fixture.Path(MakeBackupName(name));
      if (fs::exists(backup)) {
        EXPECT_TRUE(ReadFile(backup) == OldText(0, s.size)) << where << ": the backup holds " << Glimpse(ReadFile(backup));
      }
      return changes;
    };
    const int changes = cutAndJudge(0, {PowerCut::Fate::kKeepAll});
    ASSERT_GT(changes, 10);
    for (int cutAt = 1; cutAt <= changes + 1 && !::testing::Test::HasFailure(); ++cutAt) {
      const auto seed = static_cast<std::uint32_t>(cutAt);
      for (const PowerCut::Fate fate : {PowerCut::Fate{PowerCut::Fate::kLoseAll}, PowerCut::Fate{PowerCut::Fate::kTearAll, seed},
                                        PowerCut::Fate{PowerCut::Fate::kDraw, seed}}) {
        cutAndJudge(cutAt, fate);
      }
    }
  }
}

// A cut that tears the file, then the user's edit of it in place before
// the next start: saved short, or a few bytes typed over it. The edit
// stays, after the start and after the next run, and so does the backup.
TEST_P(PowerCutTest, ACutThenAnEditOfTheTornFileKeepsTheEdit) {
  const Series& s = GetParam();
  if (s.sharedBlocks || s.putBack || s.earlierRecord || s.drawnCuts > 0) GTEST_SKIP() << "the plain runs cover it";
  const int changes = [&] {
    Fixture fixture(s, "");
    PowerCut count(fixture.Roots(), 0, s.marks, s.disk);
    RunOver(fixture.Docs(), s);
    return count.Changes();
  }();
  int edited = 0;
  for (int cutAt = 1; cutAt <= changes && !HasFailure(); ++cutAt) {
    Fixture fixture(s, "");
    const std::string name = FileName(0), path = fixture.Path(name), old = OldText(0, s.size);
    {
      PowerCut cut(fixture.Roots(), cutAt, s.marks, s.disk);
      try {
        RunOver(fixture.Docs(), s);
      } catch (const RunTimeError&) {
      }
      cut.WriteOut({PowerCut::Fate::kTearAll, static_cast<std::uint32_t>(cutAt)});
    }
    testing::FailureScope disk;
    LackWhatTheDiskLacks(s, disk);
    std::string now = ReadFile(path);
    if (now == old || now == NewText(old, s.replace)) continue;
    // Saved short by one editor, or typed over in place by another.
    if (cutAt % 2 == 0) {
      now = "the user's own text, saved in its place.\r\n";
    } else {
      now.replace(100, 15, "typed by hand..");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | (cutAt % 2 == 0 ? O_TRUNC : 0));
    ASSERT_GE(fd, 0);
    const std::string written = cutAt % 2 == 0 ? now : now.substr(100, 15);
    ASSERT_EQ(::pwrite(fd, written.data(), written.size(), cutAt % 2 == 0 ? 0 : 100), static_cast<ssize_t>(written.size()));
    ::close(fd);
    ++edited;
    const std::string where = "cut at " + std::to_string(cutAt);
    sys::PretendBoot("after " + where);
    const RecoveryReport report = RecoverInterruptedCommits();
    sys::ForgetBoot();
    EXPECT_TRUE(report.restored.empty() && report.completed.empty()) << where;
    EXPECT_TRUE(ReadFile(path) == now) << where << ": after the start " << Glimpse(ReadFile(path));
    test_support::FlushesPretended quick;
    RunOver(fixture.Docs(), s);
    EXPECT_TRUE(ReadFile(path) == now) << where << ": after the next run " << Glimpse(ReadFile(path));
    if (s.makeBackups) {
      const std::string backup = ReadFile(fixture.Path(MakeBackupName(name)));
      EXPECT_TRUE(backup == old) << where << ": the backup holds " << Glimpse(backup);
    }
  }
  EXPECT_GT(edited, 0) << "no cut tore the file";
  RecordProperty("edited", edited);
}

constexpr auto kMarks = PowerCut::Marks::kKept;
constexpr auto kNoMarks = PowerCut::Marks::kRefused;

// One file of three blocks: a cut before every call of its commit.
INSTANTIATE_TEST_SUITE_P(EveryCall, PowerCutTest,
                         ::testing::Values(Series{"BackupsGrowing", true, "wxyz123", State::kThere, kMarks, 1, 9000, 0},
                                           Series{"BackupsShrinking", true, "x", State::kThere, kMarks, 1, 9000, 0},
                                           Series{"KeptCopyGrowing", false, "wxyz123", State::kThere, kMarks, 1, 9000, 0},
                                           Series{"KeptCopyShrinking", false, "x", State::kThere, kMarks, 1, 9000, 0},
                                           Series{"BackupsFirstCommit", true, "xyz!", State::kNew, kMarks, 1, 9000, 0},
                                           Series{"KeptCopyFirstCommit", false, "xyz!", State::kNew, kMarks, 1, 9000, 0},
                                           Series{"BackupsRecordBeside", true, "xyz!", State::kUnwritable, kMarks, 1,
                                                  9000, 0},
                                           Series{"KeptCopyRecordBeside", false, "xyz!", State::kUnwritable, kMarks,
                                                  1, 9000, 0},
                                           Series{"BackupsWithoutMarks", true, "xyz!", State::kThere, kNoMarks, 1, 9000,
                                                  0},
                                           Series{"KeptCopyWithoutMarks", false, "x", State::kThere, kNoMarks, 1, 9000,
                                                  0},
                                           Series{"BackupsOverOlder", true, "xy", State::kThere, kMarks, 1, 9000, 0,
                                                  true},
                                           Series{"BackupsPutBack", true, "wxyz123", State::kThere, kMarks, 1, 9000, 0,
                                                  false, false, true},
                                           Series{"BackupsAfterAnOpenRecord", true, "wxyz123", State::kThere, kMarks, 1,
                                                  9000, 0, false, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

constexpr auto kFat = PowerCut::Disk::kFat;

// On FAT (no unnamed files: every copy is named as it is made, and a name
// holds its file's size only once the file is flushed after it): a cut
// before every call of one file's commit.
INSTANTIATE_TEST_SUITE_P(
    Fat, PowerCutTest,
    ::testing::Values(Series{.name = "BackupsGrowing", .makeBackups = true, .replace = "wxyz123", .state = State::kThere,
                             .marks = kNoMarks, .files = 1, .size = 9000, .drawnCuts = 0, .disk = kFat},
                      Series{.name = "BackupsOverOlder", .makeBackups = true, .replace = "x", .state = State::kNew,
                             .marks = kNoMarks, .files = 1, .size = 9000, .drawnCuts = 0, .olderBackups = true,
                             .disk = kFat},
                      Series{.name = "KeptCopyGrowing", .makeBackups = false, .replace = "wxyz123", .state = State::kThere,
                             .marks = kNoMarks, .files = 1, .size = 9000, .drawnCuts = 0, .disk = kFat},
                      Series{.name = "KeptCopyShrinking", .makeBackups = false, .replace = "x", .state = State::kNew,
                             .marks = kNoMarks, .files = 1, .size = 9000, .drawnCuts = 0, .disk = kFat},
                      Series{.name = "BackupsRecordBeside", .makeBackups = true, .replace = "xyz!",
                             .state = State::kUnwritable, .marks = kNoMarks, .files = 1, .size = 9000, .drawnCuts = 0,
                             .disk = kFat},
                      Series{.name = "KeptCopyRecordBeside", .makeBackups = false, .replace = "x",
                             .state = State::kUnwritable, .marks = kNoMarks, .files = 1, .size = 9000, .drawnCuts = 0,
                             .disk = kFat}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs over several files of many blocks: cuts at drawn calls.
INSTANTIATE_TEST_SUITE_P(DrawnCalls, PowerCutTest,
                         ::testing::Values(Series{"BackupsGrowing", true, "wxyz1234", State::kThere, kMarks, 6, 70000, 150},
                                           Series{"BackupsShrinking", true, "", State::kNew, kMarks, 6, 70000, 150},
                                           Series{"KeptCopyGrowing", false, "wxyz1234", State::kNew, kMarks, 6, 70000,
                                                  150},
                                           Series{"KeptCopyShrinking", false, "a", State::kThere, kNoMarks, 6, 70000, 150},
                                           Series{"RecordsBeside", true, "xyz!", State::kUnwritable, kMarks, 6, 70000,
                                                  150}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// docs/ on an XFS image: the backup shares the file's blocks and the new
// text goes through the work file, on another disk than the journal.
INSTANTIATE_TEST_SUITE_P(SharedBlocks, PowerCutTest,
                         ::testing::Values(Series{"Backups", true, "wxyz123", State::kThere, kMarks, 1, 9000, 0,
                                                  false, true},
                                           Series{"BackupsShrinking", true, "x", State::kNew, kMarks, 2, 9000, 0,
                                                  false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
