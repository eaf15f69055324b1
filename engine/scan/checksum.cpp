#include "engine/scan/checksum.h"

#include <algorithm>
#include <cstring>

#include "engine/scan/internal/checksum_kernel.h"
#include "engine/scan/vector_path.h"

namespace engine {
namespace {

using detail::kChecksumBlock;

// A path not compiled in falls through to the next narrower one, down to the portable lanes that
// every build has.
detail::ChecksumBlockAdder BlockAdderFor(VectorPath path) {
  switch (path) {
    case VectorPath::Avx2:
#if defined(WM_AVX2_UNITS)
      return detail::Avx2BlockAdder();
#else
      [[fallthrough]];
#endif
    case VectorPath::Sse2:
#if defined(__SSE2__)
      return &vector::AddBlocks<vector::Vec128>;
#else
      [[fallthrough]];
#endif
    case VectorPath::Portable:
      break;
  }
  return &vector::AddBlocks<vector::PortableLanes>;
}

// A bijection that spreads every bit over the whole word.
std::uint64_t Avalanche(std::uint64_t x) {
  x = (x ^ (x >> 33)) * 0xFF51AFD7ED558CCDu;
  x = (x ^ (x >> 33)) * 0xC4CEB9FE1A85EC53u;
  return x ^ (x >> 33);
}

}  // namespace

Checksum::Checksum() : addBlocks_(BlockAdderFor(ActiveVectorPath())) {
  std::copy(std::begin(vector::kKeys.start), std::end(vector::kKeys.start), lanes_.begin());
}

void Checksum::Add(const char* data, std::size_t size) {
  if (size == 0) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  length_ += size;
  if (pendingSize_ > 0) {
    // With 1000 bytes pending and 1100 arriving, 24 complete the old block, the next 1024 are
    // added straight from the caller's memory, and 52 stay pending.
    const std::size_t taken = std::min(size, kChecksumBlock - pendingSize_);
    std::memcpy(pending_.data() + pendingSize_, bytes, taken);
    pendingSize_ += taken;
    bytes += taken;
    size -= taken;
    if (pendingSize_ < kChecksumBlock) return;
    // The filled block must go in before the direct ones, because the lanes depend on block order.
    addBlocks_(lanes_.data(), pending_.data(), 1);
    pendingSize_ = 0;
  }
  const std::size_t blocks = size / kChecksumBlock;
  if (blocks > 0) addBlocks_(lanes_.data(), bytes, blocks);
  pendingSize_ = size - blocks * kChecksumBlock;
  std::memcpy(pending_.data(), bytes + blocks * kChecksumBlock, pendingSize_);
}

// The block not yet whole is added stripe by stripe, the last one padded
// with zeros; the length tells a padding zero from a byte of the stream.
std::uint64_t Checksum::Value() const {
  std::array<std::uint64_t, detail::kChecksumLanes> lanes = lanes_;
  vector::Lanes<vector::PortableLanes> acc(lanes.data());
  const std::size_t whole = pendingSize_ / vector::kStripe;
  for (std::size_t s = 0; s < whole; ++s) acc.AddStripe(pending_.data() + s * vector::kStripe, s);
  // With 130 bytes pending, stripes 0 and 1 are whole and the last 2 bytes become stripe 2.
  if (const std::size_t rest = pendingSize_ % vector::kStripe; rest > 0) {
    unsigned char last[vector::kStripe] = {};
    std::memcpy(last, pending_.data() + whole * vector::kStripe, rest);
    acc.AddStripe(last, whole);
  }
  acc.Store(lanes.data());
  std::uint64_t value = Avalanche(length_);
  // Each lane is mixed into the scrambled result of those before it, so the lanes' order counts
  // too.
  for (const std::uint64_t lane : lanes) value = Avalanche(value ^ lane);
  return value;
}

std::uint64_t Checksum::Of(std::string_view bytes) {
  Checksum sum;
  sum.Add(bytes.data(), bytes.size());
  return sum.Value();
}

}  // namespace engine
