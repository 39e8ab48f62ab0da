/*
 * Sizes, allocates and frees zeroed pixel buffers while keeping the shared memory budget in step.
 * Allocation computes the byte count, charges the budget, then takes the memory. The charge
 * travels inside the deleter, so destroying a PixelBuffer gives back the same amount.
 */
#include "cg/pixel_buffer.h"

#include <cstdlib>
#include <cstring>

#include "base/pixel_memory_budget.h"
#include "pixels/pixel_layout.h"

namespace qv {

uint64_t PixelBufferBytes(int64_t width, int64_t height) {
  if (width < 0 || height < 0) return 0;
  // Both factors are bounded before multiplying, so nothing overflows.
  const uint64_t row = static_cast<uint64_t>(width) * kBytesPerPixel;
  if (row > kMaxPixelBufferBytes) return 0;
  const uint64_t rows = static_cast<uint64_t>(height) + 1;
  // Dividing the limit tests row * rows without forming it. A zero width skips the division and
  // ends at 4 bytes, so it is not refused.
  if (row != 0 && rows > kMaxPixelBufferBytes / row) return 0;
  // One spare pixel past the spare row.
  const uint64_t bytes = row * rows + kBytesPerPixel;
  return bytes <= kMaxPixelBufferBytes ? bytes : 0;
}

void PixelBufferFree::operator()(uint8_t* pixels) const {
  std::free(pixels);
  ReleasePixelMemory(charged);
}

PixelBuffer AllocatePixelBuffer(int64_t width, int64_t height) {
  const uint64_t bytes = PixelBufferBytes(width, height);
  if (bytes == 0) return nullptr;
  // aligned_alloc wants a multiple of the alignment.
  const size_t rounded = static_cast<size_t>((bytes + 15) & ~uint64_t{15});
  // The rounded size is charged: 2 x 1 pixels need 20 bytes but charge 32.
  if (!ChargePixelMemory(rounded)) return nullptr;
  auto* pixels = static_cast<uint8_t*>(std::aligned_alloc(16, rounded));
  if (pixels == nullptr) {
    ReleasePixelMemory(rounded);
    return nullptr;
  }
  std::memset(pixels, 0, rounded);
  return PixelBuffer(pixels, PixelBufferFree{rounded});
}

}  // namespace qv
