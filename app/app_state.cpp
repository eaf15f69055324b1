/*
 * Gives every caller the same state object, built on the first call.
 */
#include "app/internal/app_state.h"

namespace app::detail {

State& S() {
  static State state;
  return state;
}

}  // namespace app::detail
