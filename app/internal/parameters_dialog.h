// The program's input screen: search text, replacement and file mask.
#pragma once

#include "app/internal/run_parameters.h"

namespace app {

inline constexpr int kDialogRun = 0;
inline constexpr int kDialogStop = -1;

// Edits the three texts of the record; kDialogRun or kDialogStop. On Stop
// or Esc the record is left as it was.
int ParametersDialog(RunParameters& parameters);

// 1 for "Ok", 2 for "NO!", 0 for Esc.
int ConfirmDeleteSearchString();

}  // namespace app
