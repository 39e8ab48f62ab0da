// One row of a sequence frame's alpha image into its pixels: each grey byte
// becomes the A byte of the B, G, R, A pixel at the same place, the colour
// bytes untouched. SetAlphaRowScalar is the reference of the SSE2 row.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv {

void SetAlphaRow(const uint8_t* grey, uint8_t* bgra, size_t width);
void SetAlphaRowScalar(const uint8_t* grey, uint8_t* bgra, size_t width);

}  // namespace qv
