/*
 * Makes real system calls fail inside a temporary folder and checks that the errno they leave
 * turns into the expected error number, either raised by RaiseErrno or looked up through
 * ErrorNumberOf. One test walks a table of lambdas that return -1 with errno set; a full disk and
 * errnos outside the table have tests of their own. The descriptor limit is process-wide, so the
 * case that lowers it restores it before returning.
 */
#include "engine/files/run_time_error.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "common/vocabulary.h"
#include "tests/engine/engine_test_support.h"

namespace engine {
namespace {

// What the user meets: a call that really fails reaches the error trap
// with the number whose text names its cause.
TEST(RunTimeError, AFailedCallReachesTheTrapWithItsCause) {
  const testing::TempDir dir;
  testing::WriteFile(dir.Path("A.TXT"), "text\r\n");
  // Holds the lock until after the loop. flock ties a lock to the open file description, so a
  // second open conflicts with it even within this process.
  const int held = open(dir.Path("A.TXT").c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  struct Case {
    const char* what;
    std::function<int()> call;  // -1 with errno set
    int number;
  };
  const Case cases[] = {
      {"a missing file", [&] { return open(dir.Path("NONE.TXT").c_str(), O_RDONLY); }, common::error::kFileNotFound},
      {"a path through a file", [&] { return open(dir.Path("A.TXT/B.TXT").c_str(), O_RDONLY); },
       common::error::kPathNotFound},
      {"a folder opened for writing", [&] { return open(dir.Path("").c_str(), O_WRONLY); }, common::error::kAccess},
      {"a name too long", [&] { return open(dir.Path(std::string(300, 'N')).c_str(), O_RDONLY); },
       common::error::kBadFileName},
      {"a file another run holds",
       [&] {
         const int fd = open(dir.Path("A.TXT").c_str(), O_RDONLY);
         // Without LOCK_NB this would wait forever for a lock its own thread holds.
         const int locked = flock(fd, LOCK_EX | LOCK_NB);
         // close may overwrite errno, so the value flock left is saved and put back.
         const int error = errno;
         close(fd);
         errno = error;
         return locked;
       },
       common::error::kLocked},
      {"no descriptor left",
       [&] {
         rlimit before{};
         getrlimit(RLIMIT_NOFILE, &before);
         rlimit none = before;
         // A soft limit of 0 refuses new descriptors but leaves open ones working; the untouched
         // hard limit lets the old value return.
         none.rlim_cur = 0;
         setrlimit(RLIMIT_NOFILE, &none);
         const int fd = open(dir.Path("A.TXT").c_str(), O_RDONLY);
         const int error = errno;
         setrlimit(RLIMIT_NOFILE, &before);
         errno = error;
         return fd;
       },
       common::error::kTooManyFiles},
  };
  for (const Case& c : cases) {
    errno = 0;
    const int result = c.call();
    const int error = errno;
    ASSERT_EQ(result, -1) << c.what;
    EXPECT_EQ(testing::NumberRaised([error] { RaiseErrno(error); }), c.number) << c.what;
  }
  close(held);
}

TEST(RunTimeError, AFullDiskReachesTheTrapAsDiskFull) {
  const testing::TempDir dir;
  const testing::SmallDisk disk(dir.Path("small"));
  if (!disk.Mounted()) GTEST_SKIP() << "a small disk needs root";
  const std::string big(1 << 17, 'x');
  const int fd = open(dir.Path("small/A.TXT").c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  const ssize_t put = write(fd, big.data(), big.size());
  // A write that runs out of space midway returns a short count, not -1; the second write then
  // meets the full disk.
  const int error = put < 0 ? errno : write(fd, big.data(), big.size()) < 0 ? errno : 0;
  close(fd);
  EXPECT_EQ(ErrorNumberOf(error), common::error::kDiskFull);
}

TEST(RunTimeError, OtherErrnosGetNumbersOutsideTheTable) {
  // The table's numbers run up to 76; E2BIG (7) and EFBIG (27) must not
  // pass for "Out Of Memory" or "Out of Paper".
  for (const int other : {E2BIG, EFBIG, ELOOP, EXDEV, EINVAL}) {
    EXPECT_EQ(ErrorNumberOf(other), common::error::kUnexpectedBase + other);
  }
  try {
    RaiseErrno(ENOSPC);
    FAIL() << "no error raised";
  } catch (const RunTimeError& e) {
    EXPECT_EQ(e.Number(), 61);
  }
}

}  // namespace
}  // namespace engine
