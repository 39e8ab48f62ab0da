// The layout of the engine's pixels and the scale of its weights, shared by
// every piece of code that touches pixel bytes.
#pragma once

#include <cstdint>

namespace qv {

// Every pixel is 4 bytes in the order B, G, R, A; rows follow each other
// directly, width x 4 bytes each.
inline constexpr int kBytesPerPixel = 4;
inline constexpr int kBlueByte = 0;
inline constexpr int kGreenByte = 1;
inline constexpr int kRedByte = 2;
inline constexpr int kAlphaByte = 3;
// The colour bytes B, G, R come first: [0, kColourBytes) of each pixel.
inline constexpr int kColourBytes = 3;

// Every fully transparent pixel is stored as B = G = R = 128, A = 0; this
// is the 32-bit value of its bytes read little-endian.
inline constexpr uint32_t kNormalizedTransparentPixel = 0x00808080;

// Opacity, rule progress, fades and blend weights run 0..kFullWeight; the
// full weight reproduces the source exactly.
inline constexpr int kFullWeight = 256;

}  // namespace qv
