/*
 * Prepares a vector search: it reduces the pattern to three probe bytes and picks the search
 * function for the requested path, or the next narrower one built in.
 */
#include "engine/scan/text_events.h"

#include "engine/scan/internal/text_events_kernel.h"

namespace engine {
namespace {

EventProbe::Byte ProbeByte(std::string_view pattern, std::size_t offset) {
  const auto byte = static_cast<unsigned char>(pattern[offset]);
  const bool letter = byte >= 'A' && byte <= 'Z';
  // A letter and its other case differ only in bit 5.
  constexpr unsigned char kCaseBit = 0x20;
  // 'A' (41h) gives value 61h and fold 20h, so 41h and 61h both pass; a digit gets fold 0 and must
  // match exactly.
  return {offset, static_cast<unsigned char>(letter ? byte | kCaseBit : byte), static_cast<unsigned char>(letter ? kCaseBit : 0)};
}

}  // namespace

EventProbe ProbeFor(std::string_view pattern) {
  const std::size_t last = pattern.size() - 1;
  // A five-byte pattern is probed at offsets 0, 2 and 4; for a single byte all three probes
  // coincide at 0.
  return {ProbeByte(pattern, 0), ProbeByte(pattern, last / 2), ProbeByte(pattern, last), last > 0 ? last : 1};
}

EventFinder EventFinderFor(VectorPath path, bool lineEnds) {
  switch (path) {
    case VectorPath::Avx2:
#if defined(WM_AVX2_UNITS)
      return detail::Avx2EventFinder(lineEnds);
#else
      [[fallthrough]];
#endif
    case VectorPath::Sse2:
#if defined(__SSE2__)
      return vector::FinderOf<vector::Vec128>(lineEnds);
#else
      [[fallthrough]];
#endif
    case VectorPath::Portable:
      break;
  }
  return vector::FinderOf<vector::PortableBytes>(lineEnds);
}

}  // namespace engine
