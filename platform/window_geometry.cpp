#include "platform/window_geometry.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace qv::platform {

ScreenPoint CentreInWorkArea(const Rect& work_area, int client_width, int client_height) {
  // In 64 bits: a hostile size must not overflow on the way.
  const int64_t x = int64_t{work_area.x} + int64_t{work_area.width} / 2 - int64_t{client_width} / 2;
  const int64_t y = int64_t{work_area.y} + int64_t{work_area.height} / 2 - int64_t{client_height} / 2;
  return ScreenPoint{static_cast<int>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX)),
                     static_cast<int>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX))};
}

std::optional<BlitPlan> PlanBlit(int image_width, int image_height, const Rect& source, ScreenPoint destination,
                                 int client_width, int client_height) {
  // Each axis: the interval [source, source + size) must lie inside the
  // image and [dest, dest + size) inside the client; a cut at one end moves
  // both starts by the same amount.
  struct Axis {
    int64_t source, dest, size;
  };
  auto clip = [](Axis axis, int64_t image_size, int64_t client_size) -> std::optional<Axis> {
    if (axis.size <= 0) return std::nullopt;
    const int64_t lead = std::max({int64_t{0}, -axis.source, -axis.dest});
    axis.source += lead;
    axis.dest += lead;
    axis.size -= lead;
    axis.size = std::min({axis.size, image_size - axis.source, client_size - axis.dest});
    if (axis.size <= 0) return std::nullopt;
    return axis;
  };
  const std::optional<Axis> x = clip({source.x, destination.x, source.width}, image_width, client_width);
  const std::optional<Axis> y = clip({source.y, destination.y, source.height}, image_height, client_height);
  if (!x || !y) return std::nullopt;
  return BlitPlan{static_cast<int>(x->source), static_cast<int>(y->source), static_cast<int>(x->dest),
                  static_cast<int>(y->dest),   static_cast<int>(x->size),   static_cast<int>(y->size)};
}

std::optional<Rect> ClipToClient(const Rect& area, int client_width, int client_height) {
  const int64_t left = std::max<int64_t>(area.x, 0);
  const int64_t top = std::max<int64_t>(area.y, 0);
  const int64_t right = std::min<int64_t>(int64_t{area.x} + std::max(area.width, 0), client_width);
  const int64_t bottom = std::min<int64_t>(int64_t{area.y} + std::max(area.height, 0), client_height);
  if (right <= left || bottom <= top) return std::nullopt;
  return Rect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
              static_cast<int>(bottom - top)};
}

void CopyPixelsOpaque(const uint8_t* source, ptrdiff_t source_stride, uint8_t* dest, ptrdiff_t dest_stride, int width,
                      int height) {
  // A row copy with every alpha byte set: 16 pixels per step, then 4, then
  // one at a time. The rows may be unaligned.
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const ptrdiff_t row_bytes = ptrdiff_t{std::max(width, 0)} * 4;
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = source + row * source_stride;
    uint8_t* to = dest + row * dest_stride;
    auto copy16 = [&](ptrdiff_t at) {
      const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), _mm_or_si128(pixels, alpha));
    };
    ptrdiff_t i = 0;
    // 64 bytes a step keep the loads and stores ahead of the loop's own
    // bookkeeping, as a memory copy does.
    for (; i + 64 <= row_bytes; i += 64) {
      copy16(i);
      copy16(i + 16);
      copy16(i + 32);
      copy16(i + 48);
    }
    for (; i + 16 <= row_bytes; i += 16) copy16(i);
    for (; i < row_bytes; i += 4) {
      uint32_t pixel;
      std::memcpy(&pixel, from + i, 4);
      pixel |= 0xFF000000u;
      std::memcpy(to + i, &pixel, 4);
    }
  }
}

void CopyPixelsOpaqueReference(const uint8_t* source, ptrdiff_t source_stride, uint8_t* dest, ptrdiff_t dest_stride,
                               int width, int height) {
  for (int row = 0; row < height; ++row) {
    const uint8_t* from = source + row * source_stride;
    uint8_t* to = dest + row * dest_stride;
    for (int x = 0; x < width; ++x) {
      to[x * 4 + 0] = from[x * 4 + 0];
      to[x * 4 + 1] = from[x * 4 + 1];
      to[x * 4 + 2] = from[x * 4 + 2];
      to[x * 4 + 3] = 255;
    }
  }
}

}  // namespace qv::platform
