/*
 * Picks the best vector path that build and CPU allow, and keeps the active one in the engine
 * state.
 */
#include "engine/vector_path.h"

#include <algorithm>

#include "engine/engine_state.h"

namespace engine {

VectorPath BestVectorPath() {
#if defined(__x86_64__) && defined(WM_AVX2_UNITS)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return VectorPath::Avx2;
#endif
#if defined(__SSE2__)
  return VectorPath::Sse2;
#else
  return VectorPath::Portable;
#endif
}

VectorPath ActiveVectorPath() { return detail::S().vectorPath; }

// Returns the path really set, which may be lower than asked.
VectorPath UseVectorPath(VectorPath path) { return detail::S().vectorPath = std::min(path, BestVectorPath()); }

}  // namespace engine
