// The rotation kernels of command 2: a picture turned about its centre by
// whole degrees inside a canvas of its own size, in 16.16 fixed point.
// Corners that leave the canvas are cut; what no source pixel covers gets
// the fill value (zero bytes) or, for the span kernel, is left as it was.
#pragma once

#include <cstdint>

#include "pixels/pixel_primitives.h"

namespace qv {

// The turn of one call: the angle reduced into 0 .. 359, its sine and
// cosine in 16.16 and the centre (⌊W/2⌋, ⌊H/2⌋).
struct RotationSetup {
  int32_t angle = 0;
  int64_t sin_f = 0, cos_f = 0;
  int64_t half_width = 0, half_height = 0;
};
RotationSetup SetupRotation(int32_t angle, int32_t width, int32_t height);

// The columns first .. last (inclusive; empty when first > last) of output
// row y whose source position lies inside the source: floor rounding for
// the nearest and bilinear kernels, rounding toward zero for the span
// kernel.
struct RowSpan {
  int64_t first = 0, last = -1;
};
RowSpan RotationRowSpan(const RotationSetup& setup, int32_t width, int32_t height, int64_t y, bool toward_zero);

// The kernels. `output` and `source` are width x height pixels and must not
// overlap; the output's width and height must be the source's (anything
// else draws nothing). `fill` writes the fill value. Angles 0 and 180 copy
// whole pixels; 90 and 270 always take the tested nearest kernel.
using RotateKernel = void (*)(uint8_t* output, const uint8_t* source, int32_t source_width, int32_t source_height,
                              int32_t output_width, int32_t output_height, int32_t angle, ByteFillRoutine fill);
// Nearest pixel, rounding down; outside each row's span the fill.
void RotateNearest(uint8_t* output, const uint8_t* source, int32_t source_width, int32_t source_height,
                   int32_t output_width, int32_t output_height, int32_t angle, ByteFillRoutine fill);
// Nearest pixel, rounding toward zero; only the span is written.
void RotateNearestSpan(uint8_t* output, const uint8_t* source, int32_t source_width, int32_t source_height,
                       int32_t output_width, int32_t output_height, int32_t angle, ByteFillRoutine fill);
// Four neighbours weighed in 8-bit fractions; outside each row's span the
// fill.
void RotateBilinear(uint8_t* output, const uint8_t* source, int32_t source_width, int32_t source_height,
                    int32_t output_width, int32_t output_height, int32_t angle, ByteFillRoutine fill);

}  // namespace qv
