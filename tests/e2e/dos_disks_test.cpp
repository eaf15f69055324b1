// The disks a DOS or Windows user carries, on the drivers users have: FAT
// through fusefat, exFAT through exfat-fuse, NTFS through ntfs-3g, and the
// kernel's own drivers where this kernel has them; FAT through the
// kernel's vfat also where it has none, in a guest kernel (FAT16 and
// FAT32, short names and long ones, mounted by root or for a plain user
// who runs the program). None of them keeps Unix modes, FAT and exFAT
// keep no extended attributes (so a commit's record goes beside its
// file), and FAT gives each file a new inode number at every mount. Runs
// there with backups and without; a kill inside a commit and the next run
// after a remount; and a record beside a file, or on it, acted on only
// where the mount lets no one else write the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/internal/outcome_texts.h"
#include "tests/e2e/campaign_outcome.h"
#include "tests/e2e/campaign_support.h"
#include "tests/support/disk_image.h"
#include "tests/support/guest_test.h"

namespace {

using namespace std::literals;
using namespace e2e;
using namespace e2e::campaign;
namespace fs = std::filesystem;

struct Disk {
  std::string name;
  std::string driver;  // a program, or "kernel:TYPE"
  test_support::DiskKind kind;
  bool guest = false;      // in a guest kernel where this one has no such driver
  bool asUser = false;     // mounted for a plain user, who runs the program
  bool longNames = false;  // the files have names beyond DOS's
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

// FAT16 or FAT32 as a desktop mounts a stick: for root, or for the user
// whose files they are, others may read them (umask 022).
Disk FatThroughTheKernel(int bits, bool longNames, bool asUser) {
  const std::string nobody = "65534";
  const std::string options = asUser ? "loop,uid=" + nobody + ",gid=" + nobody + ",umask=022" : "loop,umask=022";
  return {"Fat" + std::to_string(bits) + (longNames ? "LongNames" : "") + "ThroughTheKernel" + (asUser ? "AsUser" : ""),
          "kernel:vfat",
          {"mkfs.vfat -F " + std::to_string(bits) + " -C '$IMAGE' 65536 >/dev/null",
           {"mount", "-t", "vfat", "-o", options, "$IMAGE", "$MOUNT"}},
          true,
          asUser,
          longNames};
}

// "" when this kernel has the disk's driver, else why not.
std::string KernelWhyNot(const Disk& d) {
  std::ifstream known("/proc/filesystems");
  const std::string all((std::istreambuf_iterator<char>(known)), std::istreambuf_iterator<char>());
  const std::string type = d.driver.substr(7);
  return all.find("\t" + type + "\n") == std::string::npos ? "this kernel has no " + type + " driver" : "";
}

// Why this disk cannot be had here, in one line; "" when it can.
std::string WhyNot(const Disk& d) {
  if (!RunningAsRoot()) return "mounting a disk image needs root";
  if (d.driver.starts_with("kernel:")) {
    if (access("/dev/loop-control", R_OK | W_OK) != 0) return "no loop devices here (/dev/loop-control)";
    return KernelWhyNot(d);
  }
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse here";
  return std::system(("command -v " + d.driver + " >/dev/null").c_str()) == 0 ? "" : d.driver + " is not installed";
}

// Whether the disk is had in a guest kernel, this one having no driver.
bool InTheGuest(const Disk& d) { return d.guest && !test_support::InGuestKernel() && !KernelWhyNot(d).empty(); }

// Three files' names and their backups': DOS names, or names that FAT
// keeps in entries of their own beside a short one (and one that it keeps
// in lower case in its short entry alone).
using Names = std::array<std::pair<const char*, const char*>, 3>;
constexpr Names kDosNames = {{{"A.TXT", "A.BAK"}, {"B.TXT", "B.BAK"}, {"C.TXT", "C.BAK"}}};
constexpr Names kLongNames = {{{"A report of the year.txt", "A report of the year.BAK"},
                               {"b.txt", "b.BAK"},
                               {"Club notes, spring.Txt", "Club notes, spring.BAK"}}};

// The first file large enough to be overwritten in several writes, the
// second small, both with hits; the third without.
std::vector<FixtureFile> FixtureFiles(unsigned seed, const Names& names, bool withoutHits, std::size_t firstBytes) {
  const auto file = [&](std::size_t i, std::size_t bytes, int hitEvery) {
    return FixtureFile{names[i].first, FixtureText(seed + static_cast<unsigned>(i), bytes, hitEvery), "",
                       names[i].second, std::nullopt};
  };
  std::vector<FixtureFile> files = {file(0, firstBytes, 5), file(1, 3'000, 2)};
  if (withoutHits) files.push_back(file(2, 5'000, 0));
  for (FixtureFile& f : files) f.newText = Replaced(f.oldText, "abc", "WXYZ");
  return files;
}

// What a driver gets wrong by itself, that no program on it could help: a
// file written, read back through the descriptor that wrote it, and cut
// to nothing and written again. "" when it keeps what it is given.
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

// Whether the driver renames a file over another, as a new backup takes
// the place of an earlier one: "" when it does, else why not.
std::string RenameOverFault(const std::string& dir) {
  const std::string from = dir + "/PROBE.NEW";
  const std::string to = dir + "/PROBE.BAK";
  WriteFile(from, "a new backup");
  WriteFile(to, "an earlier backup");
  const bool renamed = rename(from.c_str(), to.c_str()) == 0;
  const std::string fault = renamed ? "" : std::strerror(errno);
  unlink(from.c_str());
  unlink(to.c_str());
  return fault;
}

class OnDisk : public ::testing::TestWithParam<Disk> {
 public:
  void SetUp() override {
    const Disk& d = GetParam();
    if (InTheGuest(d)) {
      if (const std::string why = test_support::GuestKernelWhyNot(); !why.empty()) {
        GTEST_SKIP() << KernelWhyNot(d) << ", nor is there a guest kernel: " << why;
      }
      test_support::GuestRun run;
      run.modules.push_back("loop");
      run.timeoutSeconds = 600;
      test_support::RunThisTestInGuest(run);
      ranInTheGuest_ = true;
      return;
    }
    if (const std::string why = WhyNot(d); !why.empty()) GTEST_SKIP() << why;
    // The user's own: the state directories and the tracer's reports.
    home_ = temp_.Path("home");
    ASSERT_EQ(mkdir(home_.c_str(), 0700), 0);
    if (d.asUser) {
      ASSERT_EQ(chmod(temp_.path().c_str(), 0755), 0) << "the disk and the home within reach of the user";
      ASSERT_FALSE(Unprivileged({}, home_).empty()) << "the home given to the user";
    }
    image_ = std::make_unique<test_support::DiskImage>(d.kind, temp_.Path("disk.img"), temp_.Path("disk"));
    if (!image_->Mounted()) GTEST_SKIP() << "the " << d.driver << " image could not be made or mounted";
    if (const std::string fault = DriverFault(Dir()); !fault.empty()) {
      GTEST_SKIP() << d.driver << " loses data by itself here, so nothing written there is safe: it " << fault;
    }
    renameOverFault_ = RenameOverFault(Dir());
    options_.cwd = image_->MountPoint();
    options_.stateHome = home_ + "/state";
  }

  const std::string& Dir() const { return image_->MountPoint(); }

  std::vector<FixtureFile> Files(unsigned seed, bool withoutHits = true, std::size_t firstBytes = 2'500'000) const {
    return FixtureFiles(seed, GetParam().longNames ? kLongNames : kDosNames, withoutHits, firstBytes);
  }

  // "" when the next run can make a backup anew over the one a killed run
  // made, else why not, in one line.
  std::string WhyNoBackupAnew() const {
    if (renameOverFault_.empty()) return "";
    return GetParam().driver + " renames no file over another here (" + renameOverFault_ +
           "), so a file whose backup is there already gets no new one";
  }

  // The program after `before` (a tracer), run by the disk's user.
  std::vector<std::string> Program(bool backups, std::vector<std::string> before = {}) const {
    before.push_back(WISSELMAX_BIN);
    if (!backups) before.push_back("/n");
    return GetParam().asUser ? Unprivileged(before, home_) : before;
  }

  // The disk and the records emptied, and the files laid, each last
  // written at kWritten.
  void Lay(const std::vector<FixtureFile>& files) const {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(Dir(), ignored)) {
      fs::remove_all(entry.path(), ignored);
    }
    fs::remove_all(options_.stateHome, ignored);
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

  // A run killed in the middle of the first file's overwrite, over files
  // laid afresh, judged by what it left: the kill comes as the first call
  // that writes the file returns, before the next, so that it leaves the
  // file torn on any machine at any pace.
  void KillInACommit(bool backups, const std::vector<FixtureFile>& files) {
    const FixtureFile& first = files[0];
    Lay(files);
    {
      TerminalHarness h(Program(backups, {Host("campaign_tracer"), "--kill-at", "wrote:1", "--"}), options_);
      ASSERT_TRUE(StartRun(h, {"abc", "WXYZ", "*.*"}));
      // A file written in one call is not killed: its run reports.
      ASSERT_TRUE(h.WaitFor(
          [&] { return h.WaitExit(0).has_value() || h.Screen().find("*** Press any key ***") != std::string::npos; },
          60000));
      ASSERT_EQ(h.WaitExit(0), 128 + SIGKILL) << first.name << " was written in one call: no kill between two";
    }
    const auto disk = Snapshot(Dir());
    const DiskVerdict verdict = JudgeDisk(disk, files, backups);
    for (const std::string& v : verdict.violations) ADD_FAILURE() << "after the kill: " << v;
    const auto text = disk.find(first.name);
    ASSERT_TRUE(text != disk.end() && text->second != first.oldText && text->second != first.newText)
        << "the kill left " << first.name << " whole";
  }

  e2e::TempDir temp_;
  std::string home_;
  std::unique_ptr<test_support::DiskImage> image_;
  HarnessOptions options_;
  std::map<std::string, std::string> statuses_;
  std::string renameOverFault_;
  bool ranInTheGuest_ = false;  // and judged there
};

class PrivateDisk : public OnDisk {};
class OpenDisk : public OnDisk {};
// Disks that number their files anew at each mount: exFAT through FUSE,
// and FAT32 through the kernel's driver for a plain user, as a desktop
// mounts a stick.
class RenumberingDisk : public OnDisk {};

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
  const std::vector<FixtureFile> files = t.Files(11);
  t.Lay(files);
  t.Run(t.Program(true), files, t.options_);
  EXPECT_EQ(t.statuses_[files[0].name], kCheckMark);
  EXPECT_EQ(t.statuses_[files[1].name], kCheckMark);
  EXPECT_EQ(t.statuses_[files[2].name], "No hits..");
  std::vector<std::string> violations;
  JudgeAfterNextRun(Snapshot(t.Dir()), t.options_.stateHome, files, true, violations);
  for (const FixtureFile& f : {files[0], files[1]}) {
    EXPECT_EQ(ModifiedAt(t.Dir() + "/" + f.backupName).tv_sec, OnDisk::kWritten) << f.backupName;
  }
  EXPECT_FALSE(fs::exists(t.Dir() + "/" + files[2].backupName));

  const std::vector<FixtureFile> second = t.Files(22);
  t.Lay(second);
  t.Run(t.Program(false), second, t.options_);
  JudgeAfterNextRun(Snapshot(t.Dir()), t.options_.stateHome, second, false, violations);
  for (const auto& entry : Snapshot(t.Dir())) EXPECT_FALSE(entry.first.ends_with(".BAK")) << "with /N: " << entry.first;
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

TEST_P(PrivateDisk, RunsWithAndWithoutBackups) {
  if (!ranInTheGuest_) RunsWithAndWithoutBackups(*this);
}
TEST_P(OpenDisk, RunsWithAndWithoutBackups) { RunsWithAndWithoutBackups(*this); }

// The stick pulled out and put back after the kill: FAT and exFAT give
// every file a new inode number, and a FUSE disk has a new device number.
TEST_P(PrivateDisk, AKillInACommitIsPutRightAfterARemount) {
  if (ranInTheGuest_) return;
  if (const std::string why = WhyNoBackupAnew(); !why.empty()) GTEST_SKIP() << why;
  for (const bool backups : {true, false}) {
    SCOPED_TRACE(backups ? "backups" : "/N");
    // Without backups the file is overwritten from its kept copy in
    // kernel copies of 8 MiB: it takes two.
    const std::vector<FixtureFile> files = Files(backups ? 33 : 44, false, backups ? 2'500'000 : 8'500'000);
    ASSERT_NO_FATAL_FAILURE(KillInACommit(backups, files));
    ASSERT_TRUE(image_->Remount());
    Run(Program(backups), files, options_, false);
    std::vector<std::string> violations;
    JudgeAfterNextRun(Snapshot(Dir()), options_.stateHome, files, backups, violations);
    for (const std::string& v : violations) ADD_FAILURE() << v;
  }
}

// Without backups, the stick put back and the torn file replaced by the
// user with another one under its name (a disk that numbers its files anew
// knows it by its name alone): the other file fails the tear check and is
// never given the torn file's text: with the record beside it (no marks
// here) it is left as it is.
TEST_P(RenumberingDisk, AFileReplacedAfterARemountIsNeverGivenItsText) {
  if (ranInTheGuest_) return;
  // Overwritten from its kept copy in kernel copies of 8 MiB: it takes two.
  const std::vector<FixtureFile> files = Files(66, false, 8'500'000);
  ASSERT_NO_FATAL_FAILURE(KillInACommit(false, files));
  ASSERT_TRUE(image_->Remount());
  const std::string& name = files[0].name;
  const std::string path = Dir() + "/" + name, other = FixtureText(67, 2'000'000, 5);
  ASSERT_EQ(unlink(path.c_str()), 0);
  WriteFile(path, other);
  ASSERT_TRUE(fs::exists(Dir() + "/." + name + ".journal")) << "the record beside it";
  Run(Program(false), files, options_, false);
  EXPECT_TRUE(ReadFile(path) == other) << "the other file is left as it is";
  EXPECT_EQ(statuses_[name], app::OutcomeStatus(engine::Outcome::kNeedsRecovery).text);
}

// A run under another state directory (another HOME, sudo) sees only the
// record beside the file or on it: it is acted on where no one but the
// user may write there, and never where the mount lets everyone write.
TEST_P(PrivateDisk, ARecordBesideTheFileIsActedOn) {
  if (ranInTheGuest_) return;
  if (const std::string why = WhyNoBackupAnew(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<FixtureFile> files = Files(55, false);
  ASSERT_NO_FATAL_FAILURE(KillInACommit(true, files));
  HarnessOptions elsewhere = options_;
  elsewhere.stateHome = home_ + "/another.state";
  Run(Program(true), files, elsewhere, false);
  std::vector<std::string> violations;
  JudgeAfterNextRun(Snapshot(Dir()), elsewhere.stateHome, files, true, violations);
  for (const std::string& v : violations) ADD_FAILURE() << v;
}

// Where the mount lets everyone write, anyone could have put a record
// beside the file; only one who may write the file can set its mark, and
// gains nothing by it: a mark is resolved from the copies it names.
TEST_P(OpenDisk, OnlyARecordOnTheFileIsActedOn) {
  if (const std::string why = WhyNoBackupAnew(); !why.empty()) GTEST_SKIP() << why;
  const std::vector<FixtureFile> files = Files(55, false);
  ASSERT_NO_FATAL_FAILURE(KillInACommit(true, files));
  const std::string& name = files[0].name;
  const auto killed = Snapshot(Dir());
  const bool marked = Marked(Dir() + "/" + name);
  HarnessOptions elsewhere = options_;
  elsewhere.stateHome = home_ + "/another.state";
  Run(Program(true), files, elsewhere, false);
  if (marked) {
    std::vector<std::string> violations;
    JudgeAfterNextRun(Snapshot(Dir()), elsewhere.stateHome, files, true, violations);
    for (const std::string& v : violations) ADD_FAILURE() << v;
    return;
  }
  EXPECT_EQ(statuses_[name], app::OutcomeStatus(engine::Outcome::kNeedsRecovery).text);
  const auto after = Snapshot(Dir());
  EXPECT_TRUE(after.at(name) == killed.at(name)) << name << " is left as the kill left it";
  EXPECT_TRUE(after.count(files[0].backupName) && after.at(files[0].backupName) == files[0].oldText)
      << "and its backup too";
  const std::string record = "." + name + ".journal";
  EXPECT_EQ(after.count(record), killed.count(record)) << "the record beside it stays";
  EXPECT_EQ(Marked(Dir() + "/" + name), marked) << "the record on it stays";
}

std::vector<Disk> PrivateDisks() {
  std::vector<Disk> disks = {kFatFuse, kExfatFuse, kNtfsFuse, kExfatKernel, kNtfsKernel};
  for (const int bits : {16, 32}) {
    for (const bool longNames : {false, true}) {
      for (const bool asUser : {false, true}) disks.push_back(FatThroughTheKernel(bits, longNames, asUser));
    }
  }
  return disks;
}

INSTANTIATE_TEST_SUITE_P(Drivers, PrivateDisk, ::testing::ValuesIn(PrivateDisks()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Drivers, OpenDisk, ::testing::Values(kExfatOpen, kNtfsOpen),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Drivers, RenumberingDisk, ::testing::Values(kExfatFuse, FatThroughTheKernel(32, true, true)),
                         [](const auto& info) { return info.param.name; });

}  // namespace
