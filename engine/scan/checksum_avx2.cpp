// Compiled for AVX2 alone; chosen at run time only on a CPU that has it.
#include "engine/scan/internal/checksum_kernel.h"

namespace engine::detail {

#if defined(__AVX2__)
ChecksumBlockAdder Avx2BlockAdder() { return &vector::AddBlocks<vector::Vec256>; }
#endif

}  // namespace engine::detail
