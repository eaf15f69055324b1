// A run-time error of the engine: the failing file or device operation
// carries the number that the error trap looks up in its table.
#pragma once

#include <stdexcept>

namespace engine {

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

// The error trap's number for an errno value.
int ErrorNumberOf(int errnoValue);

class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(int number);
  int Number() const { return number_; }

 private:
  int number_;
};

// Throws the RunTimeError for errnoValue.
[[noreturn]] void RaiseErrno(int errnoValue);

}  // namespace engine
