// The per-pixel colour effects on one row of pixels: brightness, negative,
// sepia and threshold. Each has a scalar reference that is the formula
// itself and a fast form (16 bytes at a time) that gives the same bytes;
// the tests hold every fast form to its reference.
//
// `out` and `in` hold `count` pixels; they may be the same row (threshold
// works in place). Alpha is always the input pixel's own.
#pragma once

#include <cstdint>

namespace qv::effects {

// Level 128 is neutral; below it B, G, R fall by 128 − level (floor 0),
// above it they rise by level − 128 (ceiling 255).
void BrightnessRowReference(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level);
void BrightnessRow(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level);

// B, G, R become 255 − c.
void NegativeRowReference(uint8_t* out, const uint8_t* in, int64_t count);
void NegativeRow(uint8_t* out, const uint8_t* in, int64_t count);

// The sepia tint of the pixel's weighted grey.
void SepiaRowReference(uint8_t* out, const uint8_t* in, int64_t count);
void SepiaRow(uint8_t* out, const uint8_t* in, int64_t count);

// B, G, R become 0 when B + G + R < 3·level, else 255.
void ThresholdRowReference(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level);
void ThresholdRow(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level);

}  // namespace qv::effects
