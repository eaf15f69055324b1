#include "common/vocabulary.h"
#include "engine/run_time_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace engine {
namespace {

TEST(RunTimeError, EachErrnoTakesTheNearestNumberOfTheTrap) {
  struct Row {
    int errnoValue, number;
  };
  for (const Row row : {Row{ENOENT, 53},
                        {ENOTDIR, 76},
                        {EACCES, 75},
                        {EPERM, 75},
                        {EISDIR, 75},
                        {EROFS, 75},
                        {EAGAIN, 70},
                        {EWOULDBLOCK, 70},
                        {EMFILE, 67},
                        {ENFILE, 67},
                        {ENOSPC, 61},
                        {EDQUOT, 61},
                        {EIO, 57},
                        {ENAMETOOLONG, 64},
                        {ENOMEM, 7}}) {
    EXPECT_EQ(ErrorNumberOf(row.errnoValue), row.number) << "errno " << row.errnoValue;
  }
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
