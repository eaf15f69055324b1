/*
 * Translates errno values into the numbers of the error trap and throws them as RunTimeError.
 * RaiseErrno joins the two steps: ErrorNumberOf picks the number, and the exception carries it
 * both in its text and through Number().
 */
#include "engine/files/run_time_error.h"

#include <cerrno>
#include <string>

#include "common/vocabulary.h"

namespace engine {

int ErrorNumberOf(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return common::error::kFileNotFound;
    case ENOTDIR:
      return common::error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return common::error::kAccess;
    case EAGAIN:
      return common::error::kLocked;  // EWOULDBLOCK is the same value on Linux
    case EMFILE:
    case ENFILE:
      return common::error::kTooManyFiles;
    case ENOSPC:
    // A used-up quota counts as a full disk.
    case EDQUOT:
      return common::error::kDiskFull;
    case EIO:
      return common::error::kDeviceIo;
    case ENAMETOOLONG:
      return common::error::kBadFileName;
    case ENOMEM:
      return common::error::kOutOfMemory;
    default:
      // Adding errno to the base keeps unlisted errors distinct and lets the original value be
      // recovered by subtraction.
      return common::error::kUnexpectedBase + errnoValue;
  }
}

RunTimeError::RunTimeError(int number)
    : std::runtime_error("run-time error " + std::to_string(number)), number_(number) {}

void RaiseErrno(int errnoValue) { throw RunTimeError(ErrorNumberOf(errnoValue)); }

}  // namespace engine
