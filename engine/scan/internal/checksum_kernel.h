// The checksum's core, once for every vector width. Included only by the
// units that instantiate it.
//
// Eight 64-bit lanes take a stripe of 64 bytes at a time: each lane adds
// the product of the two halves of its word mixed with a key, and its
// neighbour adds the word itself, so that no word is ever lost to a zero
// half. The key moves on with every stripe of a 1 KB block, so that moved
// stripes count; after every block each lane is scrambled by a bijection,
// so that moved blocks count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scan/checksum.h"
#include "engine/scan/internal/vector_ops.h"

namespace engine {
namespace detail {
ChecksumBlockAdder Avx2BlockAdder();
}

namespace vector {
namespace {

constexpr std::size_t kStripe = 64;
constexpr std::size_t kStripesPerBlock = 16;
using detail::kChecksumBlock;
static_assert(kStripe * kStripesPerBlock == kChecksumBlock);
constexpr std::size_t kKeyStep = 8;
constexpr std::size_t kScrambleKeys = 192;  // after the last stripe's key
constexpr std::uint64_t kScramblePrime = 0x9E3779B1u;

struct KeyTable {
  unsigned char bytes[kScrambleKeys + kStripe];
  std::uint64_t start[detail::kChecksumLanes];
};

constexpr std::uint64_t SplitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

constexpr KeyTable MakeKeys() {
  KeyTable keys{};
  std::uint64_t state = 0x57495353454C4D41u;
  for (std::size_t i = 0; i < sizeof keys.bytes; i += 8) {
    const std::uint64_t word = SplitMix(state);
    for (std::size_t b = 0; b < 8; ++b) keys.bytes[i + b] = static_cast<unsigned char>(word >> (8 * b));
  }
  for (std::uint64_t& lane : keys.start) lane = SplitMix(state);
  return keys;
}

constexpr KeyTable kKeys = MakeKeys();
static_assert(kKeyStep * (kStripesPerBlock - 1) + kStripe <= kScrambleKeys);

template <class V>
class Lanes {
 public:
  explicit Lanes(const std::uint64_t* from) {
    for (std::size_t i = 0; i < kRegs; ++i) acc_[i] = V::Gather(from + i * kWordsPerReg);
  }
  void Store(std::uint64_t* to) const {
    for (std::size_t i = 0; i < kRegs; ++i) V::Store(to + i * kWordsPerReg, acc_[i]);
  }

  // The stripe at `index` in its block.
  void AddStripe(const unsigned char* stripe, std::size_t index) {
    const unsigned char* key = kKeys.bytes + kKeyStep * index;
    for (std::size_t i = 0; i < kRegs; ++i) {
      const Reg data = V::Load(stripe + i * V::kWidth);
      const Reg mixed = V::Xor(data, V::Load(key + i * V::kWidth));
      const Reg product = V::MultiplyLow32(mixed, V::template ShiftRight<32>(mixed));
      acc_[i] = V::Add(acc_[i], V::Add(product, V::SwapPairs(data)));
    }
  }

  void Scramble() {
    const Reg prime = V::Splat64(kScramblePrime);
    for (std::size_t i = 0; i < kRegs; ++i) {
      Reg a = V::Xor(acc_[i], V::template ShiftRight<47>(acc_[i]));
      a = V::Xor(a, V::Load(kKeys.bytes + kScrambleKeys + i * V::kWidth));
      // a * prime, from 32-bit products.
      const Reg high = V::MultiplyLow32(V::template ShiftRight<32>(a), prime);
      acc_[i] = V::Add(V::MultiplyLow32(a, prime), V::template ShiftLeft<32>(high));
    }
  }

 private:
  using Reg = typename V::Reg;
  static constexpr std::size_t kRegs = kStripe / V::kWidth;
  static constexpr std::size_t kWordsPerReg = V::kWidth / 8;
  Reg acc_[kRegs];
};

template <class V>
void AddBlocks(std::uint64_t* lanes, const unsigned char* blocks, std::size_t count) {
  Lanes<V> acc(lanes);
  for (std::size_t b = 0; b < count; ++b, blocks += kChecksumBlock) {
    for (std::size_t s = 0; s < kStripesPerBlock; ++s) acc.AddStripe(blocks + s * kStripe, s);
    acc.Scramble();
  }
  acc.Store(lanes);
}

}  // namespace
}  // namespace vector
}  // namespace engine
