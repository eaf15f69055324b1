// A 64-bit checksum of a byte stream, to tell whether a copy of a file is
// still whole. The same bytes give the same value however they are split
// into spans and whichever vector path computes it; a change of the bytes
// gives another value with overwhelming probability. It guards against
// accidents, not against someone who seeks a collision.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

namespace detail {
inline constexpr std::size_t kChecksumLanes = 8;
inline constexpr std::size_t kChecksumBlock = 1024;
// Adds `count` whole blocks into the lanes, on one vector path.
using ChecksumBlockAdder = void (*)(std::uint64_t* lanes, const unsigned char* blocks, std::size_t count);
}  // namespace detail

class Checksum {
 public:
  Checksum();

  void Add(const char* data, std::size_t size);
  // The value of all bytes added so far; more may be added after it.
  std::uint64_t Value() const;
  // The value of `bytes` alone.
  static std::uint64_t Of(std::string_view bytes);

 private:
  std::array<std::uint64_t, detail::kChecksumLanes> lanes_;
  std::array<unsigned char, detail::kChecksumBlock> pending_;  // the start of a block not yet whole
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
  detail::ChecksumBlockAdder addBlocks_;
};

}  // namespace engine
