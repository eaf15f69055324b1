/*
 * Xors each byte, taken as unsigned, into the state, then multiplies modulo 2^64.
 */
#include "engine/checksum.h"

namespace engine {

void Checksum::Add(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) state_ = (state_ ^ static_cast<unsigned char>(data[i])) * 1099511628211ull;
}

}  // namespace engine
