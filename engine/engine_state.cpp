/*
 * Holds the module's one State, built when S() is first called.
 */
#include "engine/engine_state.h"

namespace engine::detail {

State& S() {
  static State state;
  return state;
}

}  // namespace engine::detail
