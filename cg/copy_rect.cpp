#include "cg/copy_rect.h"

#include <algorithm>

#include "cg/cg_pixels_view.h"
#include "pixels/clip_rect.h"

namespace qv {

void CopyRectClipped(const PixelPrimitiveTable& primitives, const PixelsView& output, const PixelsView& source,
                     int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
  // The source pixels that exist and land inside the output; 64-bit edges,
  // saturated, so that far-away rectangles stay far away.
  const int64_t left = std::max<int64_t>(x0, 0);
  const int64_t top = std::max<int64_t>(y0, 0);
  const int64_t right = std::min({x1, int64_t{source.width} - 1, SaturatingAdd(x0, int64_t{output.width} - 1)});
  const int64_t bottom = std::min({y1, int64_t{source.height} - 1, SaturatingAdd(y0, int64_t{output.height} - 1)});
  if (left > right || top > bottom) return;
  const auto bytes = static_cast<ptrdiff_t>((right - left + 1) * kBytesPerPixel);
  for (int64_t y = top; y <= bottom; ++y) primitives.copy(output.At(left - x0, y - y0), source.At(left, y), bytes);
}

}  // namespace qv
