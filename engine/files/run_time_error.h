// A run-time error of the engine: the failing file or device operation
// carries the number that the error trap looks up in its table.
#pragma once

#include <stdexcept>

#include "common/vocabulary.h"

namespace engine {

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
