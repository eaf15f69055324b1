/*
 * Calls the program's registered hold and release callbacks as a scope object begins and ends.
 */
#include "engine/commit/ending_signals.h"

namespace engine {
namespace {

EndingSignalsHold g_hold;

}  // namespace

void EndingSignalsHoldSet(EndingSignalsHold hold) { g_hold = hold; }

bool EndingSignalWaits() { return g_hold.waiting && g_hold.waiting(); }

EndingSignalsHeld::EndingSignalsHeld() {
  if (g_hold.hold) g_hold.hold();
}

EndingSignalsHeld::~EndingSignalsHeld() {
  // Nested holders each call this; nothing here counts them.
  if (g_hold.release) g_hold.release();
}

}  // namespace engine
