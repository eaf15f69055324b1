// Words every module shares: the 16-bit TRUE and FALSE that cross the
// program's interfaces, and the numbers of the error trap's table.
#pragma once

namespace common {

inline constexpr int kTrue = -1;
inline constexpr int kFalse = 0;

namespace error {
inline constexpr int kOutOfMemory = 7;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIo = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kLocked = 70;
inline constexpr int kAccess = 75;
inline constexpr int kPathNotFound = 76;
// An errno without a number of its own shows as this base plus the errno,
// which stays clear of every number in the trap's table.
inline constexpr int kUnexpectedBase = 1000;
}  // namespace error

}  // namespace common
