// The shifts of the waves: the degree constant is a single-precision float
// and every product is taken in extended precision (long double), so the
// truncated shifts are those of the engine's stored scenes to the pixel.
#pragma once

#include <cstdint>

namespace qv::effects {

inline constexpr float kWaveRadiansPerDegree = 0.017453292f;

// trunc(amplitude · sin(degrees · k)): the column shift of a row, degrees
// being the row plus the phase.
int64_t WaveRowShift(int32_t amplitude, int64_t degrees);
// trunc(amplitude · cos(degrees · k)): the row shift of a column, degrees
// being the column plus the phase.
int64_t WaveColumnShift(int32_t amplitude, int64_t degrees);

}  // namespace qv::effects
