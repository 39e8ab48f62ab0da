// The colour filters' groups of pixels, each form giving the bytes of the
// per-pixel formulas: SSE2 (4 pixels a step, every processor) and AVX2 (8
// pixels, on processors that have it). ApplySaturation picks one; the
// tests hold both to SaturatePixel.
#pragma once

#include <cstdint>

namespace qv {

// The saturation of `level` (0..256) over the whole groups of a row;
// each returns how many pixels it did.
int64_t SaturationGroupsSse2(uint8_t* to, const uint8_t* from, int64_t count, int32_t level);

namespace avx2 {

// True when the processor runs AVX2.
bool ColorFiltersAvailable();

int64_t SaturationGroups(uint8_t* to, const uint8_t* from, int64_t count, int32_t level);

}  // namespace avx2
}  // namespace qv
