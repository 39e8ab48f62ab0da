// The one allocator of every image buffer of the engine (layers, canvases,
// filtered copies, decoded frames). Each buffer is charged to the process's
// pixel-memory budget (base/pixel_memory_budget.h) while it lives.
//
// A buffer for w x h pixels holds w x 4 x (h + 1) + 4 bytes: rows top-down,
// 4 bytes a pixel (B, G, R, A), one spare row and 4 spare bytes that the
// pixel kernels and samplers may read past the image. Buffers start on a
// 16-byte boundary and come zero-filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace qv {

// Widths above this are refused by every image operation.
inline constexpr int32_t kMaxCgWidth = 8192;
// No single buffer may exceed this, whatever the height: a hostile height
// is refused as a memory shortage instead of exhausting the machine.
inline constexpr uint64_t kMaxPixelBufferBytes = uint64_t{1} << 30;

// Frees the buffer and gives its charge back to the budget.
struct PixelBufferFree {
  uint64_t charged = 0;
  void operator()(uint8_t* pixels) const;
};
using PixelBuffer = std::unique_ptr<uint8_t[], PixelBufferFree>;

// w x 4 x (h + 1) + 4, computed in 64 bits; 0 for a negative size or one
// above kMaxPixelBufferBytes.
uint64_t PixelBufferBytes(int64_t width, int64_t height);

// A zero-filled, 16-byte aligned buffer for width x height pixels; null when
// the size is refused by PixelBufferBytes, the budget cannot hold it or
// memory runs out.
PixelBuffer AllocatePixelBuffer(int64_t width, int64_t height);

}  // namespace qv
