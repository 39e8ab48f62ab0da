// The SSE2 rows of the blends of a source over a destination that has its
// own alpha (pixel primitive slots 22 to 25), four pixels a step. Each
// division of the formulas is one single-precision division, exact here:
// its dividend is a whole number below 65536 and its divisor one of 1 to
// 256, so the rounded quotient lies within 2^-9 of the true one and a
// quotient that is not whole lies at least 1/256 from the next whole
// number. Same bytes as the scalar reference; trailing bytes after the last
// whole pixel are not touched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// Slot 22.
void OverAlphaSse2(uint8_t* destination, const uint8_t* source, ptrdiff_t n);
// Slot 23: with the opacity op.
void OverAlphaOpacitySse2(uint8_t* destination, const uint8_t* source, int op, ptrdiff_t n);
// Slot 24: the destination alpha scaled by k/256 first.
void OverScaledAlphaSse2(uint8_t* destination, const uint8_t* source, int k, ptrdiff_t n);
// Slot 25: the destination alpha scaled by k/256, then the opacity op.
void OverScaledAlphaOpacitySse2(uint8_t* destination, const uint8_t* source, int k, int op, ptrdiff_t n);

}  // namespace qv
