// The fast part of the replacer: over a block, the first position at which
// it has to look at bytes one at a time. That is where a hit may start,
// where a NUL or 1Ah byte comes within reach of a hit's last byte, or, when
// lines are kept, where a CR is not followed by an LF.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/scan/vector_path.h"

namespace engine {

struct EventProbe {
  // A hit may start at a position only where each of these bytes, with
  // `fold` ORed into it, equals `value`: a folded letter takes both cases.
  struct Byte {
    std::size_t offset = 0;
    unsigned char value = 0;
    unsigned char fold = 0;
  };
  Byte first, middle, last;
  // How far past a position its test reads: to the last byte of a hit, and
  // at least to the byte after a CR.
  std::size_t reach = 1;
};

// The probe for a search text with a-z as A-Z; it must not be empty.
EventProbe ProbeFor(std::string_view pattern);

// Tests whole groups of positions from `from` on and returns the first
// event, or else the first position left untested, less than a group
// before `limit`. Needs limit + reach <= the block's size, and no NUL or
// 1Ah in [from, from + last.offset): the bytes that a test at `from` reads
// before the last one.
using EventFinder = std::size_t (*)(const EventProbe& probe, const unsigned char* block, std::size_t from,
                                    std::size_t limit);

EventFinder EventFinderFor(VectorPath path, bool lineEnds);

namespace detail {
EventFinder Avx2EventFinder(bool lineEnds);
}

}  // namespace engine
