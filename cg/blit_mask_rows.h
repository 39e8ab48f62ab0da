// The rows of the two comparison masks that CGEDIT draws from one CG into
// another: pixels compared whole (all 32 bits) with the source pixel at the
// same place. Each has a plain scalar reference and an SSE2 row that takes
// four pixels a step; the tests hold the fast rows to the references.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

// A destination pixel equal to the source pixel becomes 0; every other one
// becomes the source pixel.
void DiffMaskRowReference(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels);
void DiffMaskRow(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels);

// A destination pixel equal to the source pixel stays; every other one
// becomes 0.
void SameMaskRowReference(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels);
void SameMaskRow(uint8_t* destination, const uint8_t* source, ptrdiff_t pixels);

}  // namespace qv
