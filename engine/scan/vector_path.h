// Which vector instructions the byte loops of the engine run on. The best
// path this CPU offers is chosen at run time; a test may ask for a narrower
// one to check that every path gives the same answers.
#pragma once

#include <cstdint>

namespace engine {

// Narrowest first.
enum class VectorPath : std::uint8_t {
  Portable,  // 64-bit words, on any CPU
  Sse2,      // x86-64 only
  Avx2,      // x86-64 CPUs that have it
};

// The widest path both this build and this CPU can run.
VectorPath BestVectorPath();

// The path that replacers and checksums made from now on take.
VectorPath ActiveVectorPath();

// Takes `path`, or the best one where this CPU cannot run it; returns the
// path taken.
VectorPath UseVectorPath(VectorPath path);

}  // namespace engine
