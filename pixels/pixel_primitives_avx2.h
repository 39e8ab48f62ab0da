// The grouped middle of the source-alpha blends, 32 bytes (8 pixels) per step
// with AVX2 on processors that have it. Same bytes as the SSE2 groups.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::avx2 {

// True when the processor runs AVX2.
bool Available();

// Each blends the largest multiple of 32 bytes of the n grouped bytes at d
// and returns how many it did. `split_rounding` selects the SSE set's
// grouped arithmetic (the two halves floored apart), else the MMX set's.
ptrdiff_t AlphaBlendGroups(uint8_t* d, const uint8_t* s, ptrdiff_t n, bool split_rounding);
ptrdiff_t AlphaOpacityBlendGroups(uint8_t* d, const uint8_t* s, int op, ptrdiff_t n, bool split_rounding);

}  // namespace qv::avx2
