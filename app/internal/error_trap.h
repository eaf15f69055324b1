// The one handler of run-time errors: closes every window, sounds the
// alarm and asks in a red box whether to try again.
#pragma once

#include <string>

namespace app {

std::string DosErrorText(int number);

// Returns when the user chose "Ja" (the caller goes back to the top of the
// main loop); "Nee" or Esc ends the program with its message.
void ErrorTrap(int number);

}  // namespace app
