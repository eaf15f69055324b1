// The signals that end the program are the program's to handle, not the
// engine's: it tells the engine how to hold them back, and the engine
// holds them while a file is being overwritten, so that the program ends
// only once the file holds a whole text again.
#pragma once

namespace engine {

struct EndingSignalsHold {
  void (*hold)() = nullptr;
  // A signal that came meanwhile ends the program here.
  void (*release)() = nullptr;
  // Whether one came meanwhile.
  bool (*waiting)() = nullptr;
};

// Unset, nothing is held.
void EndingSignalsHoldSet(EndingSignalsHold hold);
// Whether a held signal waits to end the program: a long overwrite then
// takes the quicker way to a whole file.
bool EndingSignalWaits();

// Holds them for as long as it lives.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
};

}  // namespace engine
