// The colour filters of a layer: tone (a per-channel multiplier toward white
// or black) and saturation (toward or away from the pixel's grey). The
// compositor applies them once per layer and frame into the layer's
// filtered copy; the pixel effects use them on CGs directly.
//
// Both read the source rectangle x0..x1, y0..y1 (inclusive) of a buffer
// `source_width` pixels wide and write it to the destination starting at
// the destination's top-left pixel, in rows `destination_width` pixels
// wide. The alpha byte is copied. The source and destination may be the
// same buffer when the rectangle starts at its top-left pixel.
#pragma once

#include <array>
#include <cstdint>

#include "pixels/pixel_layout.h"

namespace qv {

inline constexpr int32_t kNeutralTone = 0x808080;
inline constexpr int32_t kNeutralSaturation = 128;

// Tone 0xRRGGBB: per channel component T, T > 128 lightens c by
// ⌊(255 − c)·(T − 128)/128⌋, T < 128 darkens it by ⌊c·(128 − T)/128⌋.
void ApplyColorTone(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t source_width, int32_t destination_width, int32_t tone);

// Saturation level 0..256, 128 neutral, 0 grey; above 128 the colours are
// pushed away from their grey as far as the level asks without any
// channel leaving 0..255, so each pixel keeps its hue.
void ApplySaturation(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int32_t source_width, int32_t destination_width, int32_t level);

// The per-pixel formulas, for tests and for a single pixel (B, G, R, A).
// ToneChannel: one channel c with its tone component 0..255.
uint8_t ToneChannel(int c, int component);
std::array<uint8_t, kBytesPerPixel> SaturatePixel(const uint8_t* pixel, int32_t level);

}  // namespace qv
