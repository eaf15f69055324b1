// The terminal's modes and the signals of the real terminal: what a
// handler needs to give the terminal back on INT, TERM, HUP or QUIT, to
// step aside on Ctrl+Z and take the terminal again, and to wake a wait on
// a resize. The handlers may only make async-signal-safe calls, so the
// bytes they write and the modes they set are made in advance.
#pragma once

#include <string>

#include "screen/terminal.h"

namespace screen::detail {

// The modes as the program found them, kept to give back.
void TerminalModesSave();
// Ctrl+S and Ctrl+Q are keys, not flow control; CR stays CR.
void TerminalModesForKeys();
// The modes the program runs in, kept to take again after a suspend.
void TerminalModesTake();
void TerminalModesGiveBack();

// What the handlers write: `leave` gives the terminal back, `enter` takes
// it again after a suspend. Empty strings write nothing.
void SignalBytesSet(const std::string& leave, const std::string& enter);

// Installs the handlers for `open`, which an uncaught exception or the
// program's end restores as well.
void SignalHandlersInstall(Terminal& open);
// The terminal is given back: the handlers no longer touch it.
void SignalHandlersForget(const Terminal& restored);

// Whether a resize or a resume happened since the last call.
bool RepaintTaken();
// Readable when RepaintTaken() has news: a wait for input wakes on it.
int RepaintWakeFd();

}  // namespace screen::detail
