// The signals that end the program: INT, TERM, HUP and QUIT. The screen's
// handler is their only one: it runs the steps that higher layers add, in
// the order they were added, then gives the terminal back and ends the
// program by the signal itself.
#pragma once

namespace screen {

// A step runs inside the handler, so it may make only async-signal-safe
// calls. Up to four; more are ignored.
using EndingStep = void (*)();
void EndingStepAdd(EndingStep step);

// While held, such a signal waits, and so does Ctrl+Z (SIGTSTP); once
// released, a waiting ending signal ends the program before the release
// returns, and a waiting Ctrl+Z stops it there until it is continued.
// Signals blocked before the hold stay blocked after it. Holds do not nest.
void EndingSignalsHold();
void EndingSignalsRelease();
// Whether an ending signal waits for the release (a suspend does not
// count: it ends nothing).
bool EndingSignalWaiting();

}  // namespace screen
