// Bicubic resizing of a rectangle of a 32-bit B, G, R, A image (command 2's
// method 31): 4 x 4 taps of the cubic convolution kernel (a = -1) in
// integer tables, positions in 1/256 source pixel.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

// K[i] = trunc(256 * k(i / 256)) for i = 0 .. 512, k the cubic convolution
// kernel with a = -1: 1 - 2d^2 + d^3 up to 1, 4 - 8d + 5d^2 - d^3 beyond.
inline constexpr int kCubicKernelEntries = 513;
const std::array<int32_t, kCubicKernelEntries>& CubicKernelTable();

struct BicubicRequest {
  uint8_t* output = nullptr;         // target_width x target_height pixels, rows target_width apart
  const uint8_t* source = nullptr;   // source_width x source_height pixels, rows source_width apart
  int32_t source_width = 0;
  int32_t source_height = 0;
  // The source rectangle in pixels, inclusive; it may reach outside the
  // source or be reversed (target pixels mapping outside become 0).
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  int32_t target_width = 0;
  int32_t target_height = 0;
};

// Target row y samples source row top + (RY >> 8) at fraction RY & 255 with
// RY = ((y * 65536) / th) * (bottom - top + 1) >> 8; columns likewise. Rows
// and columns that map outside the source are 0. A tap outside the source
// (row or column) is left out, and each channel is the weighted sum of the
// taps used divided by the sum of their weights, clamped to 0 .. 255. Only
// pixels of the source are read. Pixels whose 16 taps all lie inside the
// source take a vector path; it must match the reference byte for byte.
void ResizeBicubic(const BicubicRequest& request);

namespace reference {
// The same, one tap at a time.
void ResizeBicubic(const BicubicRequest& request);
}  // namespace reference

}  // namespace qv
