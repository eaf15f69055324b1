// The real terminal over ncursesw: CP437 glyphs in DOS colours, only
// changed cells sent, xterm SGR mouse reporting, the screen's unused rows
// folded away on 24 and 23 rows, a notice while the terminal is smaller
// than the screen needs, and the terminal restored on every
// way out (normal end, INT, TERM, HUP, an uncaught exception).
#pragma once

#include <memory>

#include "screen/terminal.h"

namespace screen {

// Takes the locale from the environment, takes over the terminal on
// standard input and output and attaches it. When it cannot, says why on
// standard error as "<program>: <reason>" and returns null.
std::unique_ptr<Terminal> CursesTerminalOpen(const char* program);

}  // namespace screen
