// The vector forms of the filtered resize's two passes (filtered_resize.h
// has their meaning). They take 32-bit sums: the caller uses them only for
// tables whose split weights keep every sum inside 32 bits.
#pragma once

#include <cstdint>

#include "cg/resize/filtered_resize.h"

namespace qv {

// Each weight is split as high * 32768 + low with 0 <= low < 32768, so
// that both halves fit the 16-bit lanes of _mm_madd_epi16; the sums of
// both halves, and 255 times the sum of |high| * 32768 + low, must stay
// below 2^31.
bool FitsSplitWeightSums(const ResizeWeightTable& table);

void FilteredPassAcrossSse2(const ResizeWeightTable& table, const uint8_t* source, int32_t source_width,
                            uint8_t* target, int32_t target_width, int32_t lines);
void FilteredPassDownSse2(const ResizeWeightTable& table, const uint8_t* source, uint8_t* target, int32_t width,
                          int32_t target_height);

// A channel's truncated quotient as it is stored: colours clamped to
// 0 .. 255, alpha above 252 opaque and below 0 transparent.
inline uint8_t StoredChannel(int64_t quotient, int channel) {
  constexpr int64_t kAlphaSnap = 252;
  if (channel == 3) return quotient > kAlphaSnap ? 255 : static_cast<uint8_t>(quotient < 0 ? 0 : quotient);
  return static_cast<uint8_t>(quotient < 0 ? 0 : quotient > 255 ? 255 : quotient);
}

}  // namespace qv
