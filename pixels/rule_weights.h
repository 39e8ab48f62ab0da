// The weights that turn a rule (mask) byte into a blend weight for one
// masked layer: a weight of 1 or less leaves the pixel, 256 is full weight.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

using RuleWeightTable = std::array<int32_t, 256>;

// Refills `weights` from a layer's opacity, rule progress and softness (the
// signed 16-bit fields of its record). Softness 256 is a hard edge at
// 256 - progress; below it the edge is a ramp of that softness, and
// softness 0 is a plain crossfade by the progress.
void BuildRuleWeights(RuleWeightTable& weights, int16_t opacity, int16_t progress, int16_t softness);

}  // namespace qv
