// The SSE2 rows of the blends of a source over a destination that has its
// own alpha (pixel primitive slots 22 and 24), four pixels a step. Each
// pixel's weight ⌊256·a/A'⌋ is one single-precision division, exact for
// every pair of alphas (the quotient lies within 2^-9 of its value and at
// least 1/255 from the next whole number). Same bytes as the scalar
// reference; trailing bytes after the last whole pixel are not touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Slot 22.
void OverAlphaSse2(uint8_t* destination, const uint8_t* source, ptrdiff_t n);
// Slot 24: the destination alpha scaled by k/256 first.
void OverScaledAlphaSse2(uint8_t* destination, const uint8_t* source, int k, ptrdiff_t n);

}  // namespace qv
