// The conventional options, answered before the terminal is touched, and
// the words of the command tail besides the letter N.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// What --help, -h or --version prints, the first of them that the arguments
// hold; nothing when the program is to run. Every other argument belongs to
// the command tail.
std::optional<std::string> OptionAnswer(int argc, const char* const* argv);

// Whether a word of the command tail is /f, /F or --fast: the runs go
// without the pauses that let the user follow the list. None of them holds
// an N, which would switch the backups off.
bool TailAsksUnpacedRun(std::string_view tail);

// Whether a word of the command tail is /s, /S or --subfolders: the mask
// applies in its folder and in every folder below it. None holds an N.
bool TailAsksSubfolders(std::string_view tail);

}  // namespace app
