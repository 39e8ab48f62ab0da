// Y'CbCr to B, G, R, A, one picture row at a time. The planes are those of
// a video decoder: a luma plane and two chroma planes that may be halved
// horizontally (4:2:2, 4:2:0) and vertically (4:2:0), each chroma sample
// covering the luma pixels at twice its coordinates. The colours are the
// studio-range BT.601 ones of Theora streams, computed in 13-bit fixed
// point and rounded; every fast path gives exactly the scalar reference's
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qv::companion {

// One row's source: luma samples from the picture's first column, chroma
// rows from their own first column; `x0` is the picture's first column in
// the frame (so that an odd offset picks the right chroma sample) and
// `chroma_shift` is 1 when the chroma is halved horizontally.
struct YcbcrRow {
  const uint8_t* luma;  // at frame column x0
  const uint8_t* cb;    // at chroma column 0
  const uint8_t* cr;    // at chroma column 0
  int32_t x0;
  int32_t width;
  int32_t chroma_shift;
};

// The fixed-point coefficients (scaled by 2^13).
inline constexpr int32_t kYcbcrShift = 13;
inline constexpr int32_t kLumaGain = 9539;   // 1.164383
inline constexpr int32_t kCrToRed = 13075;   // 1.596027
inline constexpr int32_t kCbToGreen = 3209;  // 0.391762
inline constexpr int32_t kCrToGreen = 6660;  // 0.812968
inline constexpr int32_t kCbToBlue = 16525;  // 2.017232

// One pixel, the reference every row kernel is held to.
inline void YcbcrPixelReference(int32_t y, int32_t cb, int32_t cr, uint8_t* bgra) {
  const int32_t luma = kLumaGain * (y - 16) + (1 << (kYcbcrShift - 1));
  const int32_t u = cb - 128;
  const int32_t v = cr - 128;
  auto clamp = [](int32_t value) -> uint8_t {
    value >>= kYcbcrShift;
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
  };
  bgra[0] = clamp(luma + kCbToBlue * u);
  bgra[1] = clamp(luma - kCbToGreen * u - kCrToGreen * v);
  bgra[2] = clamp(luma + kCrToRed * v);
  bgra[3] = 255;
}

// The scalar reference: `row.width` pixels into `bgra`.
void YcbcrRowReference(const YcbcrRow& row, uint8_t* bgra);

// The fast path (SSE2, eight pixels at a time), identical in its output.
void YcbcrRowFast(const YcbcrRow& row, uint8_t* bgra);

}  // namespace qv::companion
