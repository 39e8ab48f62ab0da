#include "pixels/rule_weights.h"

#include <algorithm>
#include <cstdint>

#include "pixels/pixel_layout.h"

namespace qv {

void BuildRuleWeights(RuleWeightTable& weights, int16_t opacity, int16_t progress, int16_t softness) {
  for (int i = 0; i < 256; ++i) {
    int64_t w;
    if (softness == kFullWeight) {
      // A hard edge: full weight from mask byte 256 - progress on.
      w = i >= kFullWeight - progress ? kFullWeight : 0;
    } else {
      // No lower bound: 0 and below leave the pixel, like 1.
      w = std::min<int64_t>((i * softness >> 1) + (softness >> 1) * progress + progress - 128 * softness, 255) + 1;
    }
    // Out-of-range fields (bad data) must neither push a weight past full nor
    // wrap a far negative weight around to a positive one.
    weights[i] = static_cast<int32_t>(std::clamp<int64_t>(w * opacity >> 8, INT32_MIN, kFullWeight));
  }
}

}  // namespace qv
