// The application shell's state, in one place.
#pragma once

#include "app/internal/run_parameters.h"
#include "common/vocabulary.h"

namespace app::detail {

struct State {
  RunParameters parameters;  // lives for the whole program
  // ColourDisplay: kTrue once the program has opened its first window; the
  // palettes give monochrome values while it is kFalse.
  int colourDisplay = common::kFalse;
  // The command tail asked for runs without pauses.
  bool unpacedRuns = false;
  // ... and runs over the mask's folder and every folder below it.
  bool subfolders = false;
};

State& S();

}  // namespace app::detail
