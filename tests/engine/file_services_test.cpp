/*
 * Runs CopyFile on real files in a temporary folder and compares DiskFreeBytes with statvfs.
 * CopyFile returns an error flag: common::kFalse means the copy is complete, common::kTrue that it
 * was refused or failed. The fixture makes an aged source, a test prepares the destination, and
 * the checks read the files back. Errors a healthy disk would not give are set through
 * FailureScope before the call.
 */
#include "common/vocabulary.h"
#include "engine/files/file_services.h"

#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "engine_test_support.h"

namespace engine {
namespace {

using testing::AgeFile;
using testing::BitsOf;
using testing::ReadFile;
using testing::StatOf;
using testing::TempDir;
using testing::WriteFile;

class CopyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(source, "old text\r\n", 0640);
    // With an old time, a copy that merely carries the time of writing fails the check.
    AgeFile(source);
  }
  void ExpectCopyOfSource(const std::string& destination) {
    EXPECT_EQ(ReadFile(destination), ReadFile(source));
    EXPECT_EQ(BitsOf(destination), BitsOf(source));
    EXPECT_EQ(StatOf(destination).st_mtim.tv_sec, StatOf(source).st_mtim.tv_sec);
  }
  // Must stay declared before the two paths, whose initialisers use it.
  TempDir dir;
  std::string source = dir.Path("LETTER.TXT");
  std::string destination = dir.Path("LETTER.BAK");
};

TEST_F(CopyFileTest, CopiesBytesPermissionBitsAndTimeOverAnExistingFile) {
  // 49 bytes against the source's 10: without truncation a 39-byte tail would remain.
  WriteFile(destination, "a much longer text that must not survive the copy", 0666);
  EXPECT_EQ(CopyFile(source, destination), common::kFalse);
  ExpectCopyOfSource(destination);
}

TEST_F(CopyFileTest, ReadOnlyAndEmptySourcesCopyToo) {
  chmod(source.c_str(), 0444);
  EXPECT_EQ(CopyFile(source, destination), common::kFalse);
  EXPECT_EQ(BitsOf(destination), 0444u);
  const std::string empty = dir.Path("EMPTY.TXT");
  WriteFile(empty, "");
  AgeFile(empty);
  EXPECT_EQ(CopyFile(empty, dir.Path("EMPTY.BAK")), common::kFalse);
  ExpectCopyOfSource(destination);
  EXPECT_EQ(ReadFile(dir.Path("EMPTY.BAK")), "");
  EXPECT_EQ(StatOf(dir.Path("EMPTY.BAK")).st_mtim.tv_sec, 1'000'000'000);
}

TEST_F(CopyFileTest, LargeFilesAndFallbacksCopyExactly) {
  std::string big;
  for (int i = 0; big.size() < 3'000'000; ++i) big += std::to_string(i) + " line\r\n";
  WriteFile(source, big);
  EXPECT_EQ(CopyFile(source, destination), common::kFalse);
  EXPECT_EQ(ReadFile(destination), big);

  // Without the kernel-side copy, and with a write that stores only half.
  testing::FailureScope failures;
  // EXDEV is what copy_file_range gives between file systems, so CopyFile must go on by other
  // means and succeed.
  failures.Fail(sys::Call::Write, "LETTER.BAK", EXDEV);
  failures.ShortWrite("LETTER.BAK", 2);
  EXPECT_EQ(CopyFile(source, destination), common::kFalse);
  EXPECT_EQ(ReadFile(destination), big);
}

TEST_F(CopyFileTest, RefusesDestinationsItMustNotWrite) {
  WriteFile(dir.Path("OTHER.TXT"), "someone else's text");
  std::filesystem::create_symlink("OTHER.TXT", dir.Path("LINK.BAK"));
  std::filesystem::create_symlink("NOWHERE.TXT", dir.Path("DANGLING.BAK"));
  mkdir(dir.Path("DIR.BAK").c_str(), 0755);
  mkfifo(dir.Path("PIPE.BAK").c_str(), 0644);
  WriteFile(dir.Path("RO.BAK"), "read-only backup", 0444);
  // LETTER.TXT is the source itself, which truncation would empty. For root, mode 0444 alone would
  // not stop a write to RO.BAK.
  for (const char* name : {"LINK.BAK", "DANGLING.BAK", "DIR.BAK", "PIPE.BAK", "RO.BAK", "LETTER.TXT"}) {
    EXPECT_EQ(CopyFile(source, dir.Path(name)), common::kTrue) << name;
  }
  EXPECT_EQ(ReadFile(dir.Path("OTHER.TXT")), "someone else's text");
  EXPECT_FALSE(testing::Exists(dir.Path("NOWHERE.TXT")));
  EXPECT_EQ(ReadFile(dir.Path("RO.BAK")), "read-only backup");
  EXPECT_EQ(ReadFile(source), "old text\r\n");
  EXPECT_EQ(CopyFile("", destination), common::kTrue);
  EXPECT_EQ(CopyFile(source, ""), common::kTrue);
  EXPECT_EQ(CopyFile(dir.Path("MISSING.TXT"), destination), common::kTrue);
  EXPECT_EQ(CopyFile(dir.Path("PIPE.BAK"), destination), common::kTrue);  // never opened: it would block
}

// On a disk without modes the copy keeps the mode the mount gives, as cp
// does; a refusal that says the destination is another user's is a failure.
TEST_F(CopyFileTest, ADiskThatRefusesModesStillGetsBytesAndTime) {
  for (const int error : {EPERM, ENOSYS, EOPNOTSUPP}) {
    WriteFile(destination, "an earlier backup", 0666);
    testing::FailureScope disk;
    disk.Fail(sys::Call::Chmod, "LETTER.BAK", error);
    EXPECT_EQ(CopyFile(source, destination), common::kFalse) << error;
    EXPECT_EQ(ReadFile(destination), ReadFile(source)) << error;
    EXPECT_EQ(StatOf(destination).st_mtim.tv_sec, StatOf(source).st_mtim.tv_sec) << error;
    EXPECT_EQ(BitsOf(destination), 0666u) << error;
  }
  if (!testing::RunningAsRoot()) GTEST_SKIP() << "giving a file to another user needs root";
  WriteFile(destination, "another user's file", 0666);
  // Root may change any file's mode, so the EPERM is injected; what differs from the loop is the
  // owner.
  ASSERT_EQ(chown(destination.c_str(), 4242, 4242), 0);
  testing::FailureScope notTheirs;
  notTheirs.Fail(sys::Call::Chmod, "LETTER.BAK", EPERM);
  EXPECT_EQ(CopyFile(source, destination), common::kTrue);
}

TEST_F(CopyFileTest, FailedWriteIsReported) {
  testing::FailureScope failures;
  // Unlike EXDEV above, a full disk leaves no other way to copy, so the same call must now end in
  // failure.
  failures.Fail(sys::Call::Write, "LETTER.BAK", ENOSPC);
  EXPECT_EQ(CopyFile(source, destination), common::kTrue);
}

TEST(DiskFreeBytes, IsWhatTheUserMayUseOnTheCurrentFileSystem) {
  TempDir dir;
  struct statvfs info {};
  ASSERT_EQ(statvfs(".", &info), 0);
  // f_bavail leaves out blocks reserved for root and counts in units of f_frsize.
  const auto expected = static_cast<double>(info.f_bavail) * info.f_frsize;
  // Other processes may write between the two readings, hence the 64 MiB of slack.
  EXPECT_NEAR(static_cast<double>(DiskFreeBytes()), expected, 64.0 * 1024 * 1024);
  // The bound is 268,435,455 bytes, so the test needs about 256 MiB free.
  EXPECT_GT(DiskFreeBytes(), 0xFFFF'FFFFull / 16);  // not cut to 16 or 32 bits on a roomy disk
}

}  // namespace
}  // namespace engine
