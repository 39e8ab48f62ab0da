// Row conversions between the file formats' pixel layouts and the layer
// buffers' B, G, R, A bytes. Pure scalar kernels: the decoders and writers
// use them, and every faster path (libjpeg's own BGRA output) is tested
// against them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pixels/pixel_layout.h"

namespace qv {

// Pixel x of a B, G, R, A row.
inline uint8_t* BgraPixel(uint8_t* bgra, size_t x) { return bgra + x * kBytesPerPixel; }
inline const uint8_t* BgraPixel(const uint8_t* bgra, size_t x) { return bgra + x * kBytesPerPixel; }

// R, G, B triples into B, G, R, 255.
inline void RgbRowToBgra(const uint8_t* rgb, uint8_t* bgra, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    uint8_t* out = BgraPixel(bgra, x);
    out[kBlueByte] = rgb[x * 3 + 2];
    out[kGreenByte] = rgb[x * 3 + 1];
    out[kRedByte] = rgb[x * 3 + 0];
    out[kAlphaByte] = 255;
  }
}

// One grey byte a pixel into g, g, g, 255.
inline void GreyRowToBgra(const uint8_t* grey, uint8_t* bgra, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    uint8_t* out = BgraPixel(bgra, x);
    out[kBlueByte] = out[kGreenByte] = out[kRedByte] = grey[x];
    out[kAlphaByte] = 255;
  }
}

// B, G, R triples into B, G, R, 255.
inline void BgrRowToBgra(const uint8_t* bgr, uint8_t* bgra, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    uint8_t* out = BgraPixel(bgra, x);
    out[kBlueByte] = bgr[x * 3 + 0];
    out[kGreenByte] = bgr[x * 3 + 1];
    out[kRedByte] = bgr[x * 3 + 2];
    out[kAlphaByte] = 255;
  }
}

// Little-endian 16-bit X1 R5 G5 B5 pixels into B, G, R, 255; each 5-bit
// value is widened by repeating its top bits, so 31 becomes 255.
inline void Bgr555RowToBgra(const uint8_t* words, uint8_t* bgra, size_t width) {
  auto widen = [](unsigned v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); };
  for (size_t x = 0; x < width; ++x) {
    const unsigned word = static_cast<unsigned>(words[x * 2] | (words[x * 2 + 1] << 8));
    uint8_t* out = BgraPixel(bgra, x);
    out[kBlueByte] = widen(word & 31);
    out[kGreenByte] = widen((word >> 5) & 31);
    out[kRedByte] = widen((word >> 10) & 31);
    out[kAlphaByte] = 255;
  }
}

// Palette indices of `bits` (1, 4 or 8) bits, the leftmost pixel in the
// highest bits of each byte, into the palette's 32-bit B, G, R, A colours.
// The palette holds 1 << bits entries, so every index is inside it.
inline void PaletteRowToBgra(const uint8_t* indices, int bits, const uint32_t* palette, uint8_t* bgra,
                             size_t width) {
  const unsigned per_byte = 8u / static_cast<unsigned>(bits);
  const unsigned mask = (1u << bits) - 1;
  for (size_t x = 0; x < width; ++x) {
    const unsigned shift = 8u - static_cast<unsigned>(bits) * (static_cast<unsigned>(x % per_byte) + 1);
    const uint32_t colour = palette[(indices[x / per_byte] >> shift) & mask];
    uint8_t* out = BgraPixel(bgra, x);
    out[kBlueByte] = static_cast<uint8_t>(colour);
    out[kGreenByte] = static_cast<uint8_t>(colour >> 8);
    out[kRedByte] = static_cast<uint8_t>(colour >> 16);
    out[kAlphaByte] = static_cast<uint8_t>(colour >> 24);
  }
}

// B, G, R, A into R, G, B (alpha dropped).
inline void BgraRowToRgb(const uint8_t* bgra, uint8_t* rgb, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    const uint8_t* in = BgraPixel(bgra, x);
    rgb[x * 3 + 0] = in[kRedByte];
    rgb[x * 3 + 1] = in[kGreenByte];
    rgb[x * 3 + 2] = in[kBlueByte];
  }
}

// B, G, R, A into B, G, R (alpha dropped).
inline void BgraRowToBgr(const uint8_t* bgra, uint8_t* bgr, size_t width) {
  for (size_t x = 0; x < width; ++x) {
    const uint8_t* in = BgraPixel(bgra, x);
    bgr[x * 3 + 0] = in[kBlueByte];
    bgr[x * 3 + 1] = in[kGreenByte];
    bgr[x * 3 + 2] = in[kRedByte];
  }
}

}  // namespace qv
