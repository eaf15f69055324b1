// Power cuts on real file systems: a run on a loop-mounted image, stopped
// at each flush and at writes into its files while the image is copied as
// the device holds it then; each copy mounted in its place on the same
// device (its log replayed, as after a power cut), then the next start's
// healing and the same run again. Whatever the device held, every file
// ends with its new text, every backup holds its file's old text, no
// record stays open and nothing else is left in the folder. Also a run
// that ended well, cut at once, and its files edited in place before the
// next start: the edits stay.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/vocabulary.h"
#include "engine/commit/backup_commit.h"
#include "engine/files/run_time_error.h"
#include "engine/journal/commit_journal.h"
#include "engine/journal/commit_record.h"
#include "engine/recovery/recovery.h"
#include "engine/run_search_replace.h"
#include "tests/engine/engine_test_support.h"
#include "tests/engine/series_texts.h"
#include "tests/support/loop_disk.h"
#include "tests/support/traced_child.h"
#include "tests/support/xfs_image.h"

namespace engine {
namespace {

using test_support::FileSystemKind;
using test_support::LoopDisk;
using testing::StateHome;
using testing::WriteFile;
namespace fs = std::filesystem;

// ext4's journal commits every 30 seconds here, as the others' logs do
// by themselves: what a cut finds does not hang on when the run began.
const FileSystemKind kExt4{.id = "Ext4",
                           .name = "ext4",
                           .type = "ext4",
                           .make = "mkfs.ext4 -q -F -b 4096 -E lazy_itable_init=0,lazy_journal_init=0",
                           .size = "256M",
                           .options = "commit=30"};
const FileSystemKind kExt4NoJournal{.id = "Ext4NoJournal",
                                    .name = "ext4 without journal",
                                    .type = "ext4",
                                    .make = "mkfs.ext4 -q -F -b 4096 -O ^has_journal -E lazy_itable_init=0",
                                    .size = "256M",
                                    .options = "",
                                    .checkedAtStart = true};
const FileSystemKind kXfsReflink{.id = "XfsReflink",
                                 .name = "XFS with reflink",
                                 .type = "xfs",
                                 .make = "mkfs.xfs -q -f -m reflink=1",
                                 .size = "320M",
                                 .options = "nouuid"};
const FileSystemKind kXfsNoReflink{.id = "XfsNoReflink",
                                   .name = "XFS without reflink",
                                   .type = "xfs",
                                   .make = "mkfs.xfs -q -f -m reflink=0",
                                   .size = "320M",
                                   .options = "nouuid"};
const FileSystemKind kBtrfs{
    .id = "Btrfs", .name = "btrfs", .type = "btrfs", .make = "mkfs.btrfs -q -f", .size = "256M", .options = ""};

enum class Records {
  kStateMade,   // the first commit makes the state folder
  kStateThere,  // made by an earlier run
  kBeside,      // no state folder can be made: records go beside the files
};

struct Case {
  const char* name;
  bool makeBackups;
  const char* replace;  // for "abc": longer or shorter
  int files;            // every third has no hit
  std::size_t size;     // of each
  Records records;
  bool editAfterRun = false;  // cut once the run has reported, then the files edited in place
  mode_t mode = 0644;         // of the files
  bool otherDevice = false;   // the disk comes back on another loop device
  bool otherPath = false;     // and under another mount path
};

// The whole file, "" when it cannot be read.
std::string ReadFile(const std::string& path) {
  std::string bytes;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[1 << 16];
  for (ssize_t got; (got = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

std::string FileName(int file) { return "F" + std::to_string(10 + file) + ".TXT"; }

std::string OldText(int file, std::size_t size) { return testing::SeriesOldText(file, size); }
std::string NewText(const std::string& old, const std::string& replace) { return testing::SeriesNewText(old, replace); }

// What a user types over a file after the run: no hit for the next run.
std::string EditedText(int file) {
  std::string text;
  for (int line = 0; line < 300; ++line)
    text += "edited by hand " + std::to_string(file) + "/" + std::to_string(line) + "\r\n";
  return text;
}

// Written over the old bytes of the same inode, as an editor saves in place.
bool EditInPlace(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
                    ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
  ::close(fd);
  return done;
}

std::size_t CommonStart(const std::string& a, const std::string& b) {
  return static_cast<std::size_t>(
      std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())), b.begin()).first -
      a.begin());
}

// What a file holds, told by the texts it should hold.
std::string Described(const std::string& text, const std::string& old, const std::string& fresh,
                      const std::string& edited = "") {
  if (text == old) return "its old text";
  if (text == fresh) return "its new text";
  if (!edited.empty() && text == edited) return "the user's edit";
  std::size_t zeros = 0;
  for (std::size_t at = 0; at < text.size(); at += 4096) {
    const std::string_view block = std::string_view(text).substr(at, 4096);
    zeros += block.find_first_not_of('\0') == std::string_view::npos;
  }
  std::string told = std::to_string(text.size()) + " bytes: the old text's first " +
                     std::to_string(CommonStart(text, old)) + " of " + std::to_string(old.size()) +
                     ", the new text's first " + std::to_string(CommonStart(text, fresh)) + " of " +
                     std::to_string(fresh.size());
  if (!edited.empty())
    told += ", the edit's first " + std::to_string(CommonStart(text, edited)) + " of " + std::to_string(edited.size());
  if (zeros > 0) told += ", " + std::to_string(zeros) + " blocks of zeros";
  return told + ", starting \"" + text.substr(0, 20) + "\"";
}

std::string OutcomeTold(const FileOutcome& outcome) {
  return std::to_string(static_cast<int>(outcome.what)) + (outcome.kept.empty() ? "" : " " + outcome.kept);
}

// The outcome of each file as the run window would show it.
class Outcomes final : public RunObserver {
 public:
  void Begin() override {}
  void List(const std::string& name) override { listed_ = name; }
  void Show(const FileOutcome& outcome) override { shown[listed_] = outcome; }
  void ListUnopened(const std::string&, FolderTrouble) override {}
  void Pause(int) override {}
  void Report(std::int32_t) override {}
  void Turn() override {}
  void Writing() override {}
  void Tick() override {}

  std::map<std::string, FileOutcome> shown;

 private:
  std::string listed_;
};

// Where the run is stopped while the image is copied.
struct Cut {
  std::string where;
  std::string image;
};

// A path on the image as a failure names it: the same for every run.
std::string Told(const std::string& path) {
  const fs::path named(path);
  if (path.ends_with(" (deleted)")) return "an unnamed file in " + named.parent_path().string();
  if (IsJournalName(named.filename().string())) return named.parent_path().string() + "/run-*.journal";
  return path;
}

std::string Span(bool copy, off_t length, off_t offset) {
  return (copy ? "a copy of up to " : "") + std::to_string(length) + " bytes at " + std::to_string(offset);
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class CrashImageTest : public ::testing::TestWithParam<std::tuple<const FileSystemKind*, Case>> {
 protected:
  const FileSystemKind& Kind() const { return *std::get<0>(GetParam()); }
  const Case& C() const { return std::get<1>(GetParam()); }

  std::string Root() const { return mountPoint_; }
  std::string Docs() const { return mountPoint_ + "/docs"; }
  std::string Path(int file) const { return Docs() + "/" + FileName(file); }
  const std::string& Old(int file) const { return texts_[static_cast<std::size_t>(file)].first; }
  const std::string& New(int file) const { return texts_[static_cast<std::size_t>(file)].second; }
  bool Changes(int file) const { return Old(file) != New(file); }

  // The files of the case on the fresh image, on its disk.
  void Lay() {
    for (int i = 0; i < C().files; ++i) {
      const std::string old = OldText(i, C().size);
      texts_.emplace_back(old, NewText(old, C().replace));
    }
    fs::create_directories(Docs());
    for (int i = 0; i < C().files; ++i) WriteFile(Path(i), Old(i), C().mode);
    if (C().records == Records::kStateThere) fs::create_directories(Root() + "/state/wisselmax");
    if (C().records == Records::kBeside) WriteFile(Root() + "/state", "");
    const int root = ::open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::syncfs(root), 0);
    ::close(root);
  }

  // Runs the case in a child stopped at each cut, its image copied then.
  std::vector<Cut> RunWithCuts(LoopDisk& disk) {
    std::map<std::pair<dev_t, ino_t>, int> files;
    for (int i = 0; i < C().files; ++i) {
      const struct stat info = testing::StatOf(Path(i));
      files[{info.st_dev, info.st_ino}] = i;
    }
    std::vector<Cut> cuts;
    const test_support::EnteredCall* at = nullptr;
    const auto cut = [&](const std::string& what) {
      // Named by the files the run holds open then: the one it commits.
      std::set<int> open;
      for (const int fd : at->OpenFds()) {
        struct stat info {};
        const auto file = at->StatOf(fd, info) ? files.find({info.st_dev, info.st_ino}) : files.end();
        if (file != files.end()) open.insert(file->second);
      }
      std::string where = "cut " + std::to_string(cuts.size() + 1) + ", " + what;
      for (const int file : open) {
        if (what.find(FileName(file)) == std::string::npos) where += ", in the commit of " + FileName(file);
      }
      Cut made{where, scratch_ + "/cut-" + std::to_string(cuts.size() + 1) + ".img"};
      EXPECT_TRUE(disk.CopyTo(made.image)) << "the image could not be copied " << where;
      cuts.push_back(std::move(made));
    };
    struct Writes {
      int seen = 0;
      off_t drawn = -1;  // a later write that covers this offset is a cut
    };
    std::map<int, Writes> writes;
    std::mt19937 random(20261221);
    const auto atCall = [&](const test_support::EnteredCall& call) {
      at = &call;
      if (call.number == SYS_exit_group) return cut("after the run's report");
      if (C().editAfterRun) return;
      if (call.number == SYS_fsync || call.number == SYS_fdatasync) {
        const std::string path = call.PathOf(call.Fd(0));
        if (!path.starts_with(Root() + "/")) return;
        return cut(std::string("before ") + (call.number == SYS_fsync ? "fsync" : "fdatasync") + " of " +
                   Told(path.substr(Root().size() + 1)));
      }
      const bool pwrite = call.number == SYS_pwrite64, copy = call.number == SYS_copy_file_range;
      if (!pwrite && !copy) return;
      struct stat info {};
      if (!call.StatOf(call.Fd(pwrite ? 0 : 2), info)) return;
      const auto file = files.find({info.st_dev, info.st_ino});
      if (file == files.end()) return;
      const auto offset = static_cast<off_t>(pwrite ? call.args[3] : call.args[3] ? call.WordAt(call.args[3]) : 0);
      const auto length = static_cast<off_t>(pwrite ? call.args[2] : call.args[4]);
      Writes& into = writes[file->second];
      const std::string name = FileName(file->second);
      if (into.seen++ == 0) {
        const auto end = offset + length, size = static_cast<off_t>(New(file->second).size());
        if (end < size) into.drawn = end + static_cast<off_t>(random() % static_cast<unsigned>(size - end));
        return cut("at the first write into " + name + " (" + Span(copy, length, offset) + ")");
      }
      if (into.drawn >= offset && into.drawn < offset + length) {
        into.drawn = -1;
        cut("at write " + std::to_string(into.seen) + " into " + name + " (" + Span(copy, length, offset) + ")");
      }
    };
    const int ran = test_support::RunTraced(
        [&] {
          if (::chdir(Docs().c_str()) != 0) return 2;
          try {
            Outcomes outcomes;
            RunSearchReplace("abc", C().replace, "*.TXT", 100, C().makeBackups ? common::kTrue : common::kFalse,
                             outcomes);
            for (const auto& [name, outcome] : outcomes.shown) {
              if (outcome.what != Outcome::kCommitted && outcome.what != Outcome::kNoHits) return 1;
            }
            return 0;
          } catch (const RunTimeError&) {
            return 3;
          }
        },
        atCall);
    EXPECT_EQ(ran, 0) << "the run on " << Kind().name
                      << " itself did not end well (1: a file not committed, 3: "
                         "an error, -1: not traced)";
    return cuts;
  }

  // The next start on what the disk held at the cut, and the same run.
  void Judge(const Cut& cut, const std::string& checked, const std::string& device) {
    const std::string where = std::string("[") + Kind().name + ", " + C().name + ", " + cut.where + checked +
                              (C().otherDevice ? ", mounted on " + device : "") +
                              (C().otherPath ? " at " + mountPoint_ : "") + "] ";
    const CurrentFolder inDocs(Docs());
    const StateHome state(Root() + "/state");
    std::map<int, std::string> edited;
    if (C().editAfterRun) {
      for (int i = 0; i < C().files; ++i) {
        if (!Changes(i)) continue;
        edited[i] = EditedText(i);
        EXPECT_TRUE(EditInPlace(Path(i), edited[i])) << where << FileName(i) << " could not be edited";
      }
    }
    const auto wanted = [&](int i) { return edited.count(i) ? edited[i] : New(i); };
    const auto told = [&](int i, const std::string& text) {
      return Described(text, Old(i), New(i), edited.count(i) ? edited[i] : "");
    };

    const RecoveryReport report = RecoverInterruptedCommits();
    for (const std::string& file : report.unresolved) ADD_FAILURE() << where << "the start left unresolved: " << file;
    for (const std::string& journal : report.unread) ADD_FAILURE() << where << "the start could not read " << journal;
    if (!C().otherPath) ExpectNoOpenRecord(where + "after the start's healing: ", true);
    for (int i = 0; i < C().files; ++i) {
      const std::string now = ReadFile(Path(i));
      const bool whole = edited.count(i) ? now == edited[i] : now == Old(i) || now == New(i);
      // A record beside its file is healed when the run reaches the file,
      // and so is one whose folder is under another path now.
      if ((C().records != Records::kBeside && !C().otherPath) || edited.count(i)) {
        EXPECT_TRUE(whole) << where << "after the start's healing " << FileName(i) << " holds " << told(i, now)
                           << (report.PutRight() ? " (the start's box: \"An interrupted run was put right\")" : "");
      }
    }

    Outcomes outcomes;
    try {
      RunSearchReplace("abc", C().replace, "*.TXT", 100, C().makeBackups ? common::kTrue : common::kFalse, outcomes);
    } catch (const RunTimeError& e) {
      ADD_FAILURE() << where << "the next run raised error " << e.Number();
    }
    for (int i = 0; i < C().files; ++i) {
      const std::string now = ReadFile(Path(i));
      const auto shown = outcomes.shown.find(FileName(i));
      EXPECT_TRUE(now == wanted(i)) << where << "after the next run " << FileName(i) << " holds " << told(i, now)
                                    << ", its outcome "
                                    << (shown == outcomes.shown.end() ? "none" : OutcomeTold(shown->second));
      if (C().makeBackups && Changes(i)) {
        const std::string backupPath = Docs() + "/" + MakeBackupName(FileName(i));
        const std::string backup = ReadFile(backupPath);
        EXPECT_TRUE(backup == Old(i)) << where << "the backup of " << FileName(i)
                                      << (testing::Exists(backupPath) ? " holds " + Described(backup, Old(i), New(i))
                                                                      : " is gone");
      }
      EXPECT_LT(::getxattr(Path(i).c_str(), kMarkAttribute, nullptr, 0), 0)
          << where << FileName(i) << " still carries its record as a mark";
    }
    ExpectNoOpenRecord(where);
    ExpectNothingElse(where);
  }

  // In the state folder, and beside the files unless `stateOnly`.
  void ExpectNoOpenRecord(const std::string& where, bool stateOnly = false) const {
    std::error_code none;
    std::vector<std::string> folders{Root() + "/state/wisselmax"};
    if (!stateOnly) folders.push_back(Docs());
    for (const std::string& folder : folders) {
      for (const auto& entry : fs::directory_iterator(folder, none)) {
        const std::string name = entry.path().filename().string();
        if (!IsJournalName(name) && !name.ends_with(".journal")) continue;
        for (const StoredRecord& stored : DecodeRecords(ReadFile(entry.path().string()))) {
          EXPECT_FALSE(stored.open) << where << "a record of " << stored.record.name << " stays open in "
                                    << entry.path().string().substr(Root().size() + 1);
        }
      }
    }
  }

  void ExpectNothingElse(const std::string& where) const {
    std::set<std::string> expected;
    for (int i = 0; i < C().files; ++i) {
      expected.insert(FileName(i));
      if (C().makeBackups && Changes(i)) expected.insert(MakeBackupName(FileName(i)));
    }
    for (const auto& entry : fs::directory_iterator(Docs())) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(expected.count(name)) << where << name << " is left in the folder";
    }
  }

  // The current directory for a scope: the work file's place.
  class CurrentFolder {
   public:
    explicit CurrentFolder(const std::string& path) : old_(fs::current_path()) { fs::current_path(path); }
    ~CurrentFolder() { fs::current_path(old_); }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

   private:
    fs::path old_;
  };

  std::vector<std::pair<std::string, std::string>> texts_;  // each file's old and new text
  support::TempDir dir_{"wm-crash"};
  std::string scratch_ = dir_.Path("scratch");
  std::string mountPoint_ = dir_.Path("disk");
};

TEST_P(CrashImageTest, LosesNothing) {
  // The images lie on a file system that clones a file in one step.
  const test_support::XfsImage scratch(dir_.Path("scratch.img"), scratch_, "4G");
  if (!scratch.Mounted()) GTEST_SKIP() << test_support::XfsImage::kWhyNot;
  ASSERT_EQ(::mkdir(mountPoint_.c_str(), 0755), 0);
  LoopDisk disk(Kind(), scratch_ + "/disk.img", mountPoint_);
  if (!disk.WhyNot().empty()) GTEST_SKIP() << Kind().name << ": " << disk.WhyNot();
  const StateHome state(Root() + "/state");
  Lay();
  ASSERT_TRUE(disk.Remount()) << disk.WhyNot();
  const std::vector<Cut> cuts = RunWithCuts(disk);
  ASSERT_TRUE(disk.Unmount()) << disk.WhyNot();
  const std::string movedTo = dir_.Path("moved");
  if (C().otherPath) {
    ASSERT_EQ(::mkdir(movedTo.c_str(), 0755), 0);
  }
  const std::string laidAt = mountPoint_;
  for (const Cut& cut : cuts) {
    mountPoint_ = C().otherPath ? movedTo : laidAt;
    if (!disk.MountInstead(cut.image, C().otherDevice, mountPoint_)) {
      ADD_FAILURE() << "[" << Kind().name << ", " << C().name << ", " << cut.where << "] " << disk.WhyNot();
      continue;
    }
    Judge(cut, disk.CheckNote().empty() ? "" : "; " + disk.CheckNote(), disk.Device());
    ASSERT_TRUE(disk.Unmount()) << disk.WhyNot();
    std::error_code ignored;
    fs::remove(cut.image, ignored);
  }
  RecordProperty("cuts", static_cast<int>(cuts.size()));
  std::printf("%s, %s: %zu cuts\n", Kind().name, C().name, cuts.size());
}

// A large file takes more than one write of the commit's largest.
constexpr std::size_t kSmall = 9000, kLarge = 9 << 20;

// Lengthening and shortening, with backups and without (/N), small files
// and one of a few MB, the records in the state folder on the same image
// or beside the files.
const Case kCases[] = {
    {"BackupsGrowing", true, "wxyz123", 3, kSmall, Records::kStateMade},
    {"BackupsShrinkingLarge", true, "x", 1, kLarge, Records::kStateThere},
    {"KeptCopyShrinking", false, "x", 3, kSmall, Records::kStateThere},
    {"KeptCopyGrowingLarge", false, "wxyz123", 1, kLarge, Records::kStateMade},
    {"BackupsRecordsBeside", true, "xyz!", 3, kSmall, Records::kBeside},
    {"KeptCopyRecordsBeside", false, "x", 3, kSmall, Records::kBeside},
    {"BackupsEditAfterRun", true, "wxyz123", 2, kSmall, Records::kStateThere, true},
    {"KeptCopyEditAfterRun", false, "x", 2, kSmall, Records::kStateThere, true},
    // umask 002, as with a group of one's own
    {"BackupsGroupWritable", true, "xyz!", 2, kSmall, Records::kStateThere, false, 0664},
};

// The disk back on another device, and under another mount path: healing
// by what names the file system for good (ext4 and btrfs: their f_fsid;
// XFS, whose f_fsid is its device number: its UUID); where the path
// changed, when the run reaches each file.
const Case kOtherDeviceCases[] = {
    {"BackupsOtherDevice", true, "wxyz123", 2, kSmall, Records::kStateThere, false, 0644, true},
    {"KeptCopyOtherDevice", false, "x", 2, kSmall, Records::kStateThere, false, 0644, true},
    {"BackupsOtherPath", true, "wxyz123", 2, kSmall, Records::kStateThere, false, 0644, true, true},
    {"KeptCopyOtherPath", false, "x", 2, kSmall, Records::kStateThere, false, 0644, true, true},
};

std::string TestName(const ::testing::TestParamInfo<CrashImageTest::ParamType>& info) {
  return std::string(std::get<0>(info.param)->id) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(CrashImage, CrashImageTest,
                         ::testing::Combine(::testing::Values(&kExt4, &kExt4NoJournal, &kXfsReflink, &kXfsNoReflink,
                                                              &kBtrfs),
                                            ::testing::ValuesIn(kCases)),
                         TestName);
INSTANTIATE_TEST_SUITE_P(CrashImageElsewhere, CrashImageTest,
                         ::testing::Combine(::testing::Values(&kExt4, &kExt4NoJournal, &kXfsReflink, &kXfsNoReflink, &kBtrfs),
                                            ::testing::ValuesIn(kOtherDeviceCases)),
                         TestName);

}  // namespace
}  // namespace engine
