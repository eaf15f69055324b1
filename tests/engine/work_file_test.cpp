/*
 * Checks what WorkFile::Take does with the name TEMP.$$$ in a directory when it is free, held by
 * another run, left behind by a killed one or occupied by something foreign. Real files in a
 * temporary directory supply most states, and FailureScope makes chosen system calls fail for the
 * rest. A refusal shows as false, a raised number or both the number and an untouched file, so the
 * tests compare contents, inode, size and mode as well as the result.
 */
#include "engine/commit/work_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>

#include "engine_test_support.h"

namespace engine {
namespace {

using testing::Exists;
using testing::NumberRaised;
using testing::ReadFile;
using testing::StatOf;
using testing::WriteFile;

class WorkFileTest : public ::testing::Test {
 protected:
  testing::TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string work = dir.Path("TEMP.$$$");
};

TEST_F(WorkFileTest, ASecondRunInTheDirectoryIsRefusedWhileTheFirstHoldsIt) {
  // On the heap so that the test can end the first run midway with reset().
  auto first = std::make_unique<WorkFile>();
  ASSERT_TRUE(first->Take());
  // Gives the held file some contents; a second Take that truncated before checking the lock would
  // lose them.
  ASSERT_EQ(pwrite(first->Fd(), "in use", 6, 0), 6);
  WorkFile second;
  EXPECT_FALSE(second.Take());
  EXPECT_FALSE(second.Fd() >= 0);
  EXPECT_EQ(ReadFile(work), "in use") << "refused before touching it";
  first.reset();
  EXPECT_FALSE(Exists(work)) << "gone at the run's end";
  EXPECT_TRUE(second.Take());
}

TEST_F(WorkFileTest, AStaleOneOfTheUsersOwnIsReusedEmptyAndPrivate) {
  WriteFile(work, "left by a killed run", 0666);
  // The same inode afterwards shows that the old file was emptied in place, not replaced by a new
  // one.
  const ino_t stale = StatOf(work).st_ino;
  WorkFile taken;
  ASSERT_TRUE(taken.Take());
  EXPECT_EQ(StatOf(work).st_ino, stale);
  EXPECT_EQ(StatOf(work).st_size, 0);
  EXPECT_EQ(testing::BitsOf(work), 0600u);
}

// FAT, exFAT and NTFS keep no modes: their drivers refuse a mode with
// EPERM (the kernel's FAT driver) or ENOSYS, or take it and change nothing.
// The work file then keeps the mode the mount gives every file there.
TEST_F(WorkFileTest, ADiskWithoutModesGivesItTheModeOfTheMount) {
  struct Case {
    int error, number;
  };
  // Number 0 stands for nothing raised. EIO is a real disk error, not a missing feature, so it
  // must raise 57.
  for (const Case c : {Case{EPERM, 0}, {ENOSYS, 0}, {EOPNOTSUPP, 0}, {EIO, 57}}) {
    WriteFile(work, "left by a killed run", 0666);  // not private: its mode is set
    testing::FailureScope disk;
    disk.Fail(sys::Call::Chmod, "TEMP.$$$", c.error);
    WorkFile taken;
    EXPECT_EQ(NumberRaised([&] { EXPECT_TRUE(taken.Take()); }), c.number) << c.error;
    // Proves that the armed chmod was really met; without it the cases with number 0 would pass
    // even if Take never set a mode.
    EXPECT_EQ(sys::ArmedSeen(), std::vector<int>{1}) << c.error;
    if (c.number == 0) {
      EXPECT_EQ(StatOf(work).st_size, 0) << c.error;
    }
  }
}

TEST_F(WorkFileTest, AnythingElseUnderItsNameRaises75AndIsLeftAlone) {
  WriteFile(dir.Path("NOTES.DOC"), "my notes\r\n");
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  for (const Case& c :
       {Case{"a hard link to a user's file", [&] { std::filesystem::create_hard_link(dir.Path("NOTES.DOC"), work); }},
        {"a file of another user",
         [&] {
           WriteFile(work, "theirs", 0600);
           // Only a privileged process may give a file away. If that fails the file is removed,
           // and the loop skips the case.
           if (chown(work.c_str(), 4242, 4242) != 0) unlink(work.c_str());
         }},
        {"read-only", [&] { WriteFile(work, "read-only", 0444); }},
        {"a symbolic link", [&] { std::filesystem::create_symlink("NOTES.DOC", work); }},
        {"a dangling link", [&] { std::filesystem::create_symlink("NEW.DOC", work); }},
        {"a directory", [&] { mkdir(work.c_str(), 0755); }},
        {"a FIFO", [&] { mkfifo(work.c_str(), 0644); }}}) {
    c.make();
    if (!Exists(work)) continue;  // another user's file needs root to make
    const struct stat before = StatOf(work);
    WorkFile taken;
    EXPECT_EQ(NumberRaised([&] { taken.Take(); }), 75) << c.what;
    const struct stat after = StatOf(work);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_size, before.st_size) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    // Two of the cases lead to NOTES.DOC, by hard link and by symbolic link; truncating through
    // either would destroy the user's text.
    EXPECT_EQ(ReadFile(dir.Path("NOTES.DOC")), "my notes\r\n") << c.what;
    // Opening the dangling link with creation allowed would make its target appear.
    EXPECT_FALSE(Exists(dir.Path("NEW.DOC"))) << c.what;
    // Each call clears what the other refuses: rmdir an empty directory, unlink the remaining
    // kinds. The name must be free before the next case makes its own.
    rmdir(work.c_str());
    unlink(work.c_str());
  }
}

TEST_F(WorkFileTest, FailuresToMakeItRaiseTheirNumbers) {
  struct Case {
    sys::Call call;
    int error, number;
  };
  // A refused open counts as a foreign file, 75, while running out of descriptors keeps its own
  // number, 67.
  for (const Case c : {Case{sys::Call::Open, EMFILE, 67}, {sys::Call::Open, EACCES, 75}, {sys::Call::Lock, EIO, 57}}) {
    testing::FailureScope failures;
    failures.Fail(c.call, "TEMP.$$$", c.error);
    WorkFile taken;
    EXPECT_EQ(NumberRaised([&] { taken.Take(); }), c.number) << c.error;
  }
}

}  // namespace
}  // namespace engine
