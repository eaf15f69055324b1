// Vector registers behind one face, so that each loop over bytes is written
// once for every width: 8 bytes in a word where the CPU has nothing the
// engine knows, 16 with SSE2, 32 with AVX2.
//
// Byte operations give a mask register: a byte's high bit is set where the
// test holds. Lane operations treat a register as 64-bit lanes.
//
// Everything here has internal linkage on purpose: the AVX2 units are
// compiled for a CPU that the others may not run on, and no copy of these
// functions may be shared between them by the linker.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace engine::vector {
namespace {

// Little-endian on every CPU, so that every path reads the same numbers.
inline std::uint64_t LoadLittle64(const unsigned char* p) {
  std::uint64_t word;
  __builtin_memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Eight bytes in a 64-bit word.
struct PortableBytes {
  using Reg = std::uint64_t;
  static constexpr std::size_t kWidth = 8;
  static constexpr int kMaskBitsPerByte = 8;
  static constexpr Reg kLow7 = 0x7F7F7F7F7F7F7F7Fu;

  static Reg Load(const unsigned char* p) { return LoadLittle64(p); }
  static Reg Splat(unsigned char byte) { return 0x0101010101010101u * byte; }
  static Reg Or(Reg a, Reg b) { return a | b; }
  static Reg And(Reg a, Reg b) { return a & b; }
  static Reg AndNot(Reg keep, Reg drop) { return keep & ~drop; }
  // Exact for every byte: no carry crosses from one byte into the next.
  static Reg Equal(Reg a, Reg b) {
    const Reg diff = a ^ b;
    return ~(((diff & kLow7) + kLow7) | diff | kLow7);
  }
  static std::uint64_t Mask(Reg r) { return r; }
};

// Two 64-bit lanes in a pair of words.
struct PortableLanes {
  struct Reg {
    std::uint64_t lane[2];
  };
  static constexpr std::size_t kWidth = 16;

  static Reg Load(const unsigned char* p) { return {{LoadLittle64(p), LoadLittle64(p + 8)}}; }
  static void Store(std::uint64_t* to, Reg r) { to[0] = r.lane[0], to[1] = r.lane[1]; }
  static Reg Gather(const std::uint64_t* from) { return {{from[0], from[1]}}; }
  static Reg Splat64(std::uint64_t value) { return {{value, value}}; }
  static Reg Xor(Reg a, Reg b) { return {{a.lane[0] ^ b.lane[0], a.lane[1] ^ b.lane[1]}}; }
  static Reg Add(Reg a, Reg b) { return {{a.lane[0] + b.lane[0], a.lane[1] + b.lane[1]}}; }
  static Reg MultiplyLow32(Reg a, Reg b) {
    constexpr std::uint64_t kLow32 = 0xFFFFFFFFu;
    return {{(a.lane[0] & kLow32) * (b.lane[0] & kLow32), (a.lane[1] & kLow32) * (b.lane[1] & kLow32)}};
  }
  template <int kBits>
  static Reg ShiftRight(Reg a) {
    return {{a.lane[0] >> kBits, a.lane[1] >> kBits}};
  }
  template <int kBits>
  static Reg ShiftLeft(Reg a) {
    return {{a.lane[0] << kBits, a.lane[1] << kBits}};
  }
  static Reg SwapPairs(Reg a) { return {{a.lane[1], a.lane[0]}}; }
};

#if defined(__SSE2__)
struct Vec128 {
  using Reg = __m128i;
  static constexpr std::size_t kWidth = 16;
  static constexpr int kMaskBitsPerByte = 1;

  static Reg Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(std::uint64_t* to, Reg r) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), r); }
  static Reg Gather(const std::uint64_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }
  static Reg Splat(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
  static Reg Splat64(std::uint64_t value) { return _mm_set1_epi64x(static_cast<long long>(value)); }
  static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
  static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
  static Reg AndNot(Reg keep, Reg drop) { return _mm_andnot_si128(drop, keep); }
  static Reg Equal(Reg a, Reg b) { return _mm_cmpeq_epi8(a, b); }
  static std::uint64_t Mask(Reg r) { return static_cast<std::uint32_t>(_mm_movemask_epi8(r)); }
  static Reg Xor(Reg a, Reg b) { return _mm_xor_si128(a, b); }
  static Reg Add(Reg a, Reg b) { return _mm_add_epi64(a, b); }
  static Reg MultiplyLow32(Reg a, Reg b) { return _mm_mul_epu32(a, b); }
  template <int kBits>
  static Reg ShiftRight(Reg a) {
    return _mm_srli_epi64(a, kBits);
  }
  template <int kBits>
  static Reg ShiftLeft(Reg a) {
    return _mm_slli_epi64(a, kBits);
  }
  static Reg SwapPairs(Reg a) { return _mm_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)); }
};
#endif

#if defined(__AVX2__)
struct Vec256 {
  using Reg = __m256i;
  static constexpr std::size_t kWidth = 32;
  static constexpr int kMaskBitsPerByte = 1;

  static Reg Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void Store(std::uint64_t* to, Reg r) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), r); }
  static Reg Gather(const std::uint64_t* from) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  }
  static Reg Splat(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
  static Reg Splat64(std::uint64_t value) { return _mm256_set1_epi64x(static_cast<long long>(value)); }
  static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
  static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
  static Reg AndNot(Reg keep, Reg drop) { return _mm256_andnot_si256(drop, keep); }
  static Reg Equal(Reg a, Reg b) { return _mm256_cmpeq_epi8(a, b); }
  static std::uint64_t Mask(Reg r) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(r)); }
  static Reg Xor(Reg a, Reg b) { return _mm256_xor_si256(a, b); }
  static Reg Add(Reg a, Reg b) { return _mm256_add_epi64(a, b); }
  static Reg MultiplyLow32(Reg a, Reg b) { return _mm256_mul_epu32(a, b); }
  template <int kBits>
  static Reg ShiftRight(Reg a) {
    return _mm256_srli_epi64(a, kBits);
  }
  template <int kBits>
  static Reg ShiftLeft(Reg a) {
    return _mm256_slli_epi64(a, kBits);
  }
  // Within each 128-bit half, as SSE2 does: lanes 0-1 and 2-3 trade places.
  static Reg SwapPairs(Reg a) { return _mm256_shuffle_epi32(a, _MM_SHUFFLE(1, 0, 3, 2)); }
};
#endif

// The index of the first byte whose mask bit is set; mask must not be 0.
template <class V>
std::size_t FirstMarked(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask)) / V::kMaskBitsPerByte;
}

}  // namespace
}  // namespace engine::vector
