/*
 * Settles the vector path once, on first use, in a function-local static that UseVectorPath can
 * overwrite.
 */
#include "engine/scan/vector_path.h"

#include <algorithm>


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

namespace {

VectorPath& Active() {
  static VectorPath path = BestVectorPath();
  return path;
}

}  // namespace

VectorPath ActiveVectorPath() { return Active(); }

// The enumerators run narrowest first, so std::min caps the request: Avx2 asked where Sse2 is best
// gives Sse2.
VectorPath UseVectorPath(VectorPath path) { return Active() = std::min(path, BestVectorPath()); }

}  // namespace engine
