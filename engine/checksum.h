// A 64-bit checksum of a byte stream, fed in spans of any size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace engine {

class Checksum {
 public:
  void Add(const char* data, std::size_t size);
  std::uint64_t Value() const { return state_; }

 private:
  std::uint64_t state_ = 14695981039346656037ull;
};

}  // namespace engine
