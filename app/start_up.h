// Start-up, the command tail, the main loop and the normal end.
#pragma once

#include <string>

namespace app {

// The program's arguments joined by blanks, as a command tail; the mask
// of an undo (UndoMaskIndex) is none of them.
std::string CommandTail(int argc, const char* const* argv);
// Reads the command tail into MakeBackups, the pacing of the runs, whether
// they are previews, their reach and whether an undo comes first, and
// writes the indicators of all but the last.
void ReadCommandTail(const std::string& tail);

// `undoMask`: where an undo that the tail asks for takes its folder.
[[noreturn]] void StartUp(const std::string& commandTail, const std::string& undoMask = "");
[[noreturn]] void MainLoop();
[[noreturn]] void ExitProgram();

}  // namespace app
