// The application shell's state, in one place.
#pragma once

#include <string>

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
  // ... for runs that write nothing and show what they would do.
  bool previewRuns = false;
  // ... for runs over the mask's folder and every folder below it.
  bool subfolders = false;
  // ... for an undo before the first dialog, in the folder of `undoMask`.
  bool undoPending = false;
  std::string undoMask;
};

State& S();

}  // namespace app::detail
