// Start-up, the command tail, the main loop and the normal end.
#pragma once

#include <string>

namespace app {

// The program's arguments joined by blanks, as a command tail.
std::string CommandTail(int argc, const char* const* argv);
// Reads the command tail into MakeBackups, the pacing of the runs and
// their reach, and writes their indicators.
void ReadCommandTail(const std::string& tail);

[[noreturn]] void StartUp(const std::string& commandTail);
[[noreturn]] void MainLoop();
[[noreturn]] void ExitProgram();

}  // namespace app
