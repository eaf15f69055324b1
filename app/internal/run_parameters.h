// The record that travels from the parameters dialog to the engine; one
// instance lives for the whole program, in the app state.
#pragma once

#include <cstdint>
#include <string>

#include "common/vocabulary.h"

namespace app {

struct RunParameters {
  std::string SearchText;
  std::string ReplaceText;
  std::string FileMask;
  std::int32_t FileCount = 0;
  int MakeBackups = common::kTrue;
};

}  // namespace app
