// Telling the user, once, what was put right after an interrupted run.
#pragma once

#include <string>
#include <vector>

#include "engine/recovery/recovery.h"

namespace app {

// The box's lines (UTF-8 paths as the file system has them), each at most
// `width` wide, at most `rows` of them.
std::vector<std::string> RecoveryLines(const engine::RecoveryReport& report, std::size_t width, std::size_t rows);

// A box with the lines and one "Ok" button; nothing when the report is empty.
void ShowRecovery(const engine::RecoveryReport& report);

// The same box for a preview, which puts nothing right: the files whose
// records wait for a start without /P; nothing when there are none.
void ShowWaitingRecords(const std::vector<std::string>& paths);

}  // namespace app
