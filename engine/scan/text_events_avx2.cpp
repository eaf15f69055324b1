// Compiled for AVX2 alone; chosen at run time only on a CPU that has it.
#include "engine/scan/internal/text_events_kernel.h"

namespace engine::detail {

#if defined(__AVX2__)
EventFinder Avx2EventFinder(bool lineEnds) { return vector::FinderOf<vector::Vec256>(lineEnds); }
#endif

}  // namespace engine::detail
