// The disks a DOS or Windows user carries, on the drivers users have: FAT
// through fusefat, exFAT through exfat-fuse, NTFS through ntfs-3g, and the
// kernel's own drivers where this kernel has them. None of them keeps Unix
// modes, FAT and exFAT keep no extended attributes (so a commit's record
// goes beside its file), and FAT gives each file a new inode number at
// every mount. Runs there with backups and without; a kill inside a
// commit and the next run after a remount; and a record beside a file, or
// on it, acted on only where the mount lets no one else write the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/internal/outcome_texts.h"
#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"
#include "tests/support/disk_image.h"

namespace {

using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;
namespace fs = std::filesystem;

struct Disk {
  const char* name;
  const char* driver;  // a program, or "kernel:TYPE"
  test_support::DiskKind kind;
};

void PrintTo(const Disk& d, std::ostream* out) { *out << d.name; }

const std::string kMakeFat = "mkfs.vfat -C '$IMAGE' 65536 >/dev/null";
const std::string kMakeExfat = "truncate -s 64M '$IMAGE' && mkfs.exfat '$IMAGE' >/dev/null";
const std::string kMakeNtfs = "truncate -s 64M '$IMAGE' && mkntfs -F -Q -q '$IMAGE' >/dev/null 2>&1";

// Mounted as a user's stick is: by the user, whose files others may read
// but not write (umask 022), unless the mount gives them to everyone.
const Disk kFatFuse{
    "FatThroughFusefat", "fusefat", {kMakeFat, {"fusefat", "-f", "-o", "rw+", "$IMAGE", "$MOUNT"}, true}};
const Disk kExfatFuse{"ExfatThroughExfatFuse",
                      "mount.exfat-fuse",
                      {kMakeExfat, {"mount.exfat-fuse", "-d", "-o", "umask=022", "$DEVICE", "$MOUNT"}, true, true}};
const Disk kNtfsFuse{
    "NtfsThroughNtfs3g", "ntfs-3g", {kMakeNtfs, {"ntfs-3g", "-o", "no_detach,umask=022", "$IMAGE", "$MOUNT"}, true}};
const Disk kFatKernel{"FatThroughTheKernel",
                      "kernel:vfat",
                      {kMakeFat, {"mount", "-t", "vfat", "-o", "loop,umask=022", "$IMAGE", "$MOUNT"}}};
const Disk kExfatKernel{"ExfatThroughTheKernel",
                        "kernel:exfat",
                        {kMakeExfat, {"mount", "-t", "exfat", "-o", "loop,umask=022", "$IMAGE", "$MOUNT"}}};
const Disk kNtfsKernel{"NtfsThroughTheKernel",
                       "kernel:ntfs3",
                       {kMakeNtfs, {"mount", "-t", "ntfs3", "-o", "loop,umask=022", "$IMAGE", "$MOUNT"}}};
// As the FUSE drivers mount by default: every file 0777, for everyone.
const Disk kExfatOpen{"ExfatThroughExfatFuseForAll",
                      "mount.exfat-fuse",
                      {kMakeExfat, {"mount.exfat-fuse", "-d", "$DEVICE", "$MOUNT"}, true, true}};
const Disk kNtfsOpen{
    "NtfsThroughNtfs3gForAll", "ntfs-3g", {kMakeNtfs, {"ntfs-3g", "-o", "no_detach", "$IMAGE", "$MOUNT"}, true}};

// Why this disk cannot be had here, in one line; "" when it can.
std::string WhyNot(const Disk& d) {
  if (!RunningAsRoot()) return "mounting a disk image needs root";
  const std::string driver = d.driver;
  if (driver.starts_with("kernel:")) {
    std::ifstream known("/proc/filesystems");
    const std::string all((std::istreambuf_iterator<char>(known)), std::istreambuf_iterator<char>());
    const std::string type = driver.substr(7);
    return all.find("\t" + type + "\n") == std::string::npos ? "this kernel has no " + type + " driver" : "";
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse here";
  return std::system(("command -v " + driver + " >/dev/null").c_str()) == 0 ? "" : driver + " is not installed";
}

// A.TXT large enough to be overwritten in several writes, B.TXT small,
// both with hits; C.TXT without.
std::vector<FixtureFile> Files(unsigned seed, bool withoutHits = true) {
  std::vector<FixtureFile> files = {{"A.TXT", FixtureText(seed, 2'500'000, 5), "", "A.BAK", std::nullopt},
                                    {"B.TXT", FixtureText(seed + 1, 3'000, 2), "", "B.BAK", std::nullopt}};
  if (withoutHits) files.push_back({"C.TXT", FixtureText(seed + 2, 5'000, 0), "", "C.BAK", std::nullopt});
  for (FixtureFile& f : files) f.newText = Replaced(f.oldText, "abc", "WXYZ");
  return files;
}

std::vector<std::string> Program(bool backups, std::vector<std::string> before = {}) {
  before.push_back(WISSELMAX_BIN);
  if (!backups) before.push_back("/n");
  return before;
}

// From the tracer's report: how long the first overwrite wrote.
long long WritingMicros(const std::string& report) {
  std::istringstream in(ReadFile(report).value_or(""));
  for (std::string word, phase; in >> word;) {
    long long us = 0;
    if (word == "time" && in >> phase >> us && phase == "writing") return us;
  }
  return 0;
}

// What a driver gets wrong by itself, that no program on it could help: a
// file written, read back through the descriptor that wrote it, and cut to
// nothing and written again. "" when it keeps what it is given.
std::string DriverFault(const std::string& dir) {
  const std::string probe = dir + "/PROBE.TXT";
  const std::string bytes = FixtureText(7, 100'000, 0);
  const auto size = static_cast<ssize_t>(bytes.size());
  std::string back(bytes.size() + 1, '\0');
  const int fd = open(probe.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  std::string fault;
  if (fd < 0 || pwrite(fd, bytes.data(), bytes.size(), 0) != size) {
    fault = "cannot write a file: "s + std::strerror(errno);
  } else if (pread(fd, back.data(), back.size(), 0) != size || back.compare(0, bytes.size(), bytes) != 0) {
    fault = "reads back other bytes than it wrote";
  } else if (ftruncate(fd, 0) != 0 || pwrite(fd, bytes.data(), 10, 0) != 10) {
    fault = "cannot write a file it cut to nothing: "s + std::strerror(errno);
  }
  if (fd >= 0) close(fd);
  unlink(probe.c_str());
  return fault;
}

class OnDisk : public ::testing::TestWithParam<Disk> {
 public:
  void SetUp() override {
    if (const std::string why = WhyNot(GetParam()); !why.empty()) GTEST_SKIP() << why;
    image_ = std::make_unique<test_support::DiskImage>(GetParam().kind, temp_.Path("disk.img"), temp_.Path("disk"));
    if (!image_->Mounted()) GTEST_SKIP() << "the " << GetParam().driver << " image could not be made or mounted";
    if (const std::string fault = DriverFault(Dir()); !fault.empty()) {
      GTEST_SKIP() << GetParam().driver << " loses data by itself here, so nothing written there is safe: it " << fault;
    }
    options_.cwd = image_->MountPoint();
  }

  const std::string& Dir() const { return image_->MountPoint(); }

  // The disk and the records emptied, and the files laid, each last
  // written at kWritten.
  void Lay(const std::vector<FixtureFile>& files) const {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir(), ignored)) {
      fs::remove_all(entry.path(), ignored);
    }
    fs::remove_all(StateHomeOf(Dir()), ignored);
    WriteFixture(Dir(), files);
    const timespec times[2] = {{kWritten, 0}, {kWritten, 0}};
    for (const FixtureFile& f : files) utimensat(AT_FDCWD, (Dir() + "/" + f.name).c_str(), times, 0);
  }
  // A moment every one of these disks can hold (FAT counts in 2 seconds).
  static constexpr time_t kWritten = 1'000'000'000;

  // One whole run of "abc" to "WXYZ" over every file to its report, its
  // statuses matched against the disk when `judge`.
  void Run(const std::vector<std::string>& program, const std::vector<FixtureFile>& files,
           const HarnessOptions& options, bool judge = true) {
    TerminalHarness h(program, options);
    PassRecovery(h);
    std::vector<std::string> violations;
    EXPECT_TRUE(StartRun(h, {"abc", "WXYZ", "*.*"})) << h.Screen();
    // A record left unresolved is shown again before the run.
    const bool leftAgain = h.WaitFor(
        [&] {
          return h.Screen().find("left as they are") != std::string::npos ||
                 h.Screen().find("Search/Replace") != std::string::npos;
        },
        10000);
    if (leftAgain && h.Screen().find("left as they are") != std::string::npos) h.Send("\r");
    const RunEnd end = WaitRunEnd(h, 60000);
    EXPECT_EQ(end, RunEnd::kReport) << h.Screen();
    if (end != RunEnd::kReport) return;
    if (judge) JudgeStatuses(h, Snapshot(Dir()), files, violations);
    for (const FixtureFile& f : files) statuses_[f.name] = StatusOf(h, f.name).value_or("<not listed>");
    EXPECT_EQ(CloseAndQuit(h), 0);
    for (const std::string& v : violations) ADD_FAILURE() << v;
  }

  // A run killed in the middle of A.TXT's overwrite, over files laid
  // afresh: a clean run under the tracer first times the overwrite.
  void KillInACommit(bool backups, const std::vector<FixtureFile>& files) {
    const std::string report = temp_.Path("trace");
    Lay(files);
    Run(Program(backups, {Host("campaign_tracer"), "--report", report, "--"}), files, options_);
    const long long writing = WritingMicros(report);
    ASSERT_GT(writing, 0) << "no overwrite seen";
    Lay(files);
    const std::string delay = std::to_string(writing / 2);
    {
      TerminalHarness h(Program(backups, {Host("campaign_tracer"), "--report", report, "--kill-at", "commit:1",
                                          "--delay-us", delay, "--"}),
                        options_);
      ASSERT_TRUE(StartRun(h, {"abc", "WXYZ", "*.*"}));
      ASSERT_EQ(h.WaitExit(60000), 128 + SIGKILL) << "not killed " << delay << " us into the overwrite";
    }
    const DiskVerdict verdict = JudgeDisk(Snapshot(Dir()), files, backups);
    for (const std::string& v : verdict.violations) ADD_FAILURE() << "after the kill: " << v;
    std::printf("%s, %s: killed %s us into an overwrite of %lld us, A.TXT %s\n", GetParam().name,
                backups ? "backups" : "/N", delay.c_str(), writing, verdict.torn ? "torn" : "whole");
  }

  e2e::TempDir temp_;
  std::unique_ptr<test_support::DiskImage> image_;
  HarnessOptions options_;
  std::map<std::string, std::string> statuses_;
};

class PrivateDisk : public OnDisk {};
class OpenDisk : public OnDisk {};

// Whether the file carries a commit's record as its mark (NTFS keeps one).
bool Marked(const std::string& path) { return getxattr(path.c_str(), "user.wisselmax.commit", nullptr, 0) >= 0; }

timespec ModifiedAt(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mtim;
}

// The files change, their backups hold the old text and time, and nothing
// is left over; with /N no backup is made.
void RunsWithAndWithoutBackups(OnDisk& t) {
  const std::vector<FixtureFile> files = Files(11);
  t.Lay(files);
  t.Run(Program(true), files, t.options_);
  EXPECT_EQ(t.statuses_["A.TXT"], kCheckMark);
  EXPECT_EQ(t.statuses_["B.TXT"], kCheckMark);
  EXPECT_EQ(t.statuses_["C.TXT"], "No hits..");
  std::vector<std::string> violations;
  JudgeAfterNextRun(Snapshot(t.Dir()), StateHomeOf(t.Dir()), files, true, violations);
  for (const char* name : {"A.BAK", "B.BAK"}) {
    EXPECT_EQ(ModifiedAt(t.Dir() + "/" + name).tv_sec, OnDisk::kWritten) << name;
  }
  EXPECT_FALSE(fs::exists(t.Dir() + "/C.BAK"));

  const std::vector<FixtureFile> second = Files(22);
  t.Lay(second);
  t.Run(Program(false), second, t.options_);
  JudgeAfterNextRun(Snapshot(t.Dir()), StateHomeOf(t.Dir()), second, false, violations);
  for (const auto& entry : Snapshot(t.Dir())) EXPECT_FALSE(entry.first.ends_with(".BAK")) << "with /N: " << entry.first;
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

TEST_P(PrivateDisk, RunsWithAndWithoutBackups) { RunsWithAndWithoutBackups(*this); }
TEST_P(OpenDisk, RunsWithAndWithoutBackups) { RunsWithAndWithoutBackups(*this); }

// The stick pulled out and put back after the kill: FAT and exFAT give
// every file a new inode number, and a FUSE disk has a new device number.
TEST_P(PrivateDisk, AKillInACommitIsPutRightAfterARemount) {
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups ? "backups" : "/N");
    const std::vector<FixtureFile> files = Files(backups ? 33 : 44, false);
    ASSERT_NO_FATAL_FAILURE(KillInACommit(backups, files));
    ASSERT_TRUE(image_->Remount());
    Run(Program(backups), files, options_, false);
    std::vector<std::string> violations;
    JudgeAfterNextRun(Snapshot(Dir()), StateHomeOf(Dir()), files, backups, violations);
    for (const std::string& v : violations) ADD_FAILURE() << v;
  }
}

// Without backups, the stick put back and the torn file replaced by the
// user with another one under its name (a disk that numbers its files anew
// knows it by its name alone): the other file fails the tear check and is
// never given the torn file's text. With the record beside it (no marks
// here) it is left as it is; where the record rode on the torn file
// (NTFS), the run handles it as the file it is.
TEST_P(PrivateDisk, AFileReplacedAfterARemountIsNeverGivenItsText) {
  const std::vector<FixtureFile> files = Files(66, false);
  ASSERT_NO_FATAL_FAILURE(KillInACommit(false, files));
  ASSERT_TRUE(image_->Remount());
  const std::string path = Dir() + "/A.TXT", other = FixtureText(67, 2'000'000, 5);
  ASSERT_EQ(unlink(path.c_str()), 0);
  WriteFile(path, other);
  const bool beside = fs::exists(Dir() + "/.A.TXT.journal");
  Run(Program(false), files, options_, false);
  if (beside) {
    EXPECT_TRUE(ReadFile(path) == other) << "the other file is left as it is";
    EXPECT_EQ(statuses_["A.TXT"], app::OutcomeStatus(engine::Outcome::kNeedsRecovery).text);
  } else {
    EXPECT_TRUE(ReadFile(path) == Replaced(other, "abc", "WXYZ")) << "the other file gets its own new text";
    EXPECT_EQ(statuses_["A.TXT"], kCheckMark);
  }
}

// A run under another state directory (another HOME, sudo) sees only the
// record beside the file or on it: it is acted on where no one but the
// user may write there, and never where the mount lets everyone write.
TEST_P(PrivateDisk, ARecordBesideTheFileIsActedOn) {
  const std::vector<FixtureFile> files = Files(55, false);
  ASSERT_NO_FATAL_FAILURE(KillInACommit(true, files));
  HarnessOptions elsewhere = options_;
  elsewhere.stateHome = temp_.Path("another.state");
  Run(Program(true), files, elsewhere, false);
  std::vector<std::string> violations;
  JudgeAfterNextRun(Snapshot(Dir()), elsewhere.stateHome, files, true, violations);
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

// Where the mount lets everyone write, anyone could have put a record
// beside the file; only one who may write the file can set its mark, and
// gains nothing by it: a mark is resolved from the copies it names.
TEST_P(OpenDisk, OnlyARecordOnTheFileIsActedOn) {
  const std::vector<FixtureFile> files = Files(55, false);
  ASSERT_NO_FATAL_FAILURE(KillInACommit(true, files));
  const auto killed = Snapshot(Dir());
  const bool marked = Marked(Dir() + "/A.TXT");
  HarnessOptions elsewhere = options_;
  elsewhere.stateHome = temp_.Path("another.state");
  Run(Program(true), files, elsewhere, false);
  if (marked) {
    std::vector<std::string> violations;
    JudgeAfterNextRun(Snapshot(Dir()), elsewhere.stateHome, files, true, violations);
    for (const std::string& v : violations) ADD_FAILURE() << v;
    return;
  }
  EXPECT_EQ(statuses_["A.TXT"], app::OutcomeStatus(engine::Outcome::kNeedsRecovery).text);
  const auto after = Snapshot(Dir());
  EXPECT_TRUE(after.at("A.TXT") == killed.at("A.TXT")) << "A.TXT is left as the kill left it";
  EXPECT_TRUE(after.count("A.BAK") && after.at("A.BAK") == files[0].oldText) << "and its backup too";
  EXPECT_EQ(after.count(".A.TXT.journal"), killed.count(".A.TXT.journal")) << "the record beside it stays";
  EXPECT_EQ(Marked(Dir() + "/A.TXT"), marked) << "the record on it stays";
}

INSTANTIATE_TEST_SUITE_P(Drivers, PrivateDisk,
                         ::testing::Values(kFatFuse, kExfatFuse, kNtfsFuse, kFatKernel, kExfatKernel, kNtfsKernel),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Drivers, OpenDisk, ::testing::Values(kExfatOpen, kNtfsOpen),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
