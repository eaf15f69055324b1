// The event search of text_events.h, once for every vector width. Included
// only by the units that instantiate it.
#pragma once

#include <cstddef>

#include "engine/scan/internal/vector_ops.h"
#include "engine/scan/text_events.h"

namespace engine::vector {
namespace {

// The three probe bytes only nominate a hit; the caller must still compare the whole pattern.
template <class V, bool kLineEnds>
std::size_t FindEvent(const EventProbe& probe, const unsigned char* block, std::size_t from, std::size_t limit) {
  using Reg = typename V::Reg;
  const Reg firstValue = V::Splat(probe.first.value), firstFold = V::Splat(probe.first.fold);
  const Reg middleValue = V::Splat(probe.middle.value), middleFold = V::Splat(probe.middle.fold);
  const Reg lastValue = V::Splat(probe.last.value), lastFold = V::Splat(probe.last.fold);
  const Reg nul = V::Splat(0x00), endOfText = V::Splat(0x1A), cr = V::Splat(0x0D), lf = V::Splat(0x0A);
  const std::size_t middleOffset = probe.middle.offset, lastOffset = probe.last.offset;

  const auto eventsAt = [&](const unsigned char* p) {
    // The tail is where a hit's last byte would lie. It moves forward with the position, so a NUL
    // or 1Ah is met there before a later hit could span it.
    const Reg head = V::Load(p), tail = V::Load(p + lastOffset);
    Reg hit = V::Equal(V::Or(head, firstFold), firstValue);
    hit = V::And(hit, V::Equal(V::Or(V::Load(p + middleOffset), middleFold), middleValue));
    hit = V::And(hit, V::Equal(V::Or(tail, lastFold), lastValue));
    Reg events = V::Or(hit, V::Or(V::Equal(tail, nul), V::Equal(tail, endOfText)));
    if constexpr (kLineEnds) {
      // This reads p + 1 even for a one-byte pattern, which is why the probe's reach is at least
      // 1.
      events = V::Or(events, V::AndNot(V::Equal(head, cr), V::Equal(V::Load(p + 1), lf)));
    }
    return events;
  };

  constexpr std::size_t kWidth = V::kWidth;
  std::size_t at = from;
  // Two groups a round, tested together: events are rare.
  for (; at + 2 * kWidth <= limit; at += 2 * kWidth) {
    const Reg low = eventsAt(block + at), high = eventsAt(block + at + kWidth);
    if (V::Mask(V::Or(low, high)) == 0) continue;
    // The low group holds the earlier positions, so it is tried first; if it has no event, the
    // high mask cannot be 0, as FirstMarked requires.
    if (const std::uint64_t mask = V::Mask(low)) return at + FirstMarked<V>(mask);
    return at + kWidth + FirstMarked<V>(V::Mask(high));
  }
  if (at + kWidth <= limit) {
    if (const std::uint64_t mask = V::Mask(eventsAt(block + at))) return at + FirstMarked<V>(mask);
    at += kWidth;
  }
  // With a width of 16, from 0 and limit 50, one round covers 0 to 31 and the single group 32 to
  // 47, so 48 is returned untested.
  return at;
}

template <class V>
EventFinder FinderOf(bool lineEnds) {
  return lineEnds ? &FindEvent<V, true> : &FindEvent<V, false>;
}

}  // namespace
}  // namespace engine::vector
