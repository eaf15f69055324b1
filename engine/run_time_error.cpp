/*
 * Turns the errno of a failed call into an exception that carries one number: RaiseErrno passes
 * the value through ErrorNumberOf, where several errno values can share a result, and throws.
 */
#include "engine/run_time_error.h"

#include <cerrno>
#include <string>

namespace engine {

int ErrorNumberOf(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return error::kFileNotFound;
    case ENOTDIR:
      return error::kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
      return error::kAccess;
    case EAGAIN:
      return error::kLocked;  // EWOULDBLOCK is the same value on Linux
    case EMFILE:
    case ENFILE:
      return error::kTooManyFiles;
    case ENOSPC:
    case EDQUOT:
      return error::kDiskFull;
    case EIO:
      return error::kDeviceIo;
    case ENAMETOOLONG:
      return error::kBadFileName;
    case ENOMEM:
      return error::kOutOfMemory;
    // The errno stays readable in the result: EINVAL, 22 on Linux, gives 1022.
    default:
      return error::kUnexpectedBase + errnoValue;
  }
}

RunTimeError::RunTimeError(int number)
    : std::runtime_error("run-time error " + std::to_string(number)), number_(number) {}

void RaiseErrno(int errnoValue) { throw RunTimeError(ErrorNumberOf(errnoValue)); }

}  // namespace engine
