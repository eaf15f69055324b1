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

// Whether a word of the command tail is /p, /P or --preview: every run
// writes nothing, and shows what it would do.
bool TailAsksPreview(std::string_view tail);

// Whether a word of the command tail is /u or /U: the program starts with
// an undo of the last run with backups in the undo's folder.
bool TailAsksUndo(std::string_view tail);

// The argument after the first /u or /U, unless it is a switch (a word that
// begins with "-", or a "/" and one character): the mask whose folder the
// undo takes. It belongs to no command tail, so that the name of a folder
// is never read for the letter N. 0 when there is none.
int UndoMaskIndex(int argc, const char* const* argv);

}  // namespace app
