// Swirl (code 40): every pixel of the rectangle turned about its centre by
// an angle that falls from p1 / 10 degrees at the centre to 0 at the
// corners. The distances from the centre are kept between calls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"

namespace qv {
namespace {

constexpr double kSwirlRadiansPerDegree = 0.017453292519444445;
// Cosine and sine are kept in 8 fractional bits.
constexpr double kTurnScale = 256.0;

int64_t Distance(int64_t dx, int64_t dy) {
  return static_cast<int64_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
}

// Makes the cache fit a rectangle of width x height (centre cx, cy). False
// when it cannot: the distances do not fit 16 bits or memory runs out; the
// swirl then computes each distance as it goes.
bool FitCache(SwirlDistanceCache& cache, int64_t width, int64_t height, int64_t cx, int64_t cy) {
  if (cache.width == width && cache.height == height && !cache.distances.empty()) return true;
  // The corner (0, 0) is the farthest from the centre.
  if (Distance(cx, cy) > std::numeric_limits<uint16_t>::max()) return false;
  cache.width = 0;
  cache.height = 0;
  try {
    cache.distances.assign(static_cast<size_t>(width * height), 0);
  } catch (const std::bad_alloc&) {
    cache.distances.clear();
    return false;
  }
  uint16_t* distance = cache.distances.data();
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) *distance++ = static_cast<uint16_t>(Distance(x - cx, y - cy));
  cache.width = static_cast<int32_t>(width);
  cache.height = static_cast<int32_t>(height);
  return true;
}

}  // namespace

void EffectSwirl(const EffectArgs& args) {
  effects::EffectArea area;
  effects::RectPixels in;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area) || !effects::ReadRectangle(args, area, in)) {
    return;
  }
  const int64_t width = area.width, height = area.height;
  const int64_t cx = width / 2, cy = height / 2;
  const double diagonal = std::sqrt(static_cast<double>(width * width + height * height));
  const int64_t steps = static_cast<int64_t>((diagonal + 1) * 0.5 + 1);

  // The turn for each whole distance from the centre, from p1 / 10 degrees
  // at the centre falling to 0.
  const double p1 = static_cast<int32_t>(args.p1);
  std::vector<int64_t> cos_turn, sin_turn;
  try {
    cos_turn.resize(static_cast<size_t>(steps));
    sin_turn.resize(static_cast<size_t>(steps));
  } catch (const std::bad_alloc&) {
    return;
  }
  for (int64_t k = 0; k < steps; ++k) {
    const double degrees = p1 / 10 - static_cast<double>(k) * p1 / (10.0 * static_cast<double>(steps));
    const double radians = degrees * kSwirlRadiansPerDegree;
    cos_turn[static_cast<size_t>(k)] = static_cast<int64_t>(kTurnScale * std::cos(radians));
    sin_turn[static_cast<size_t>(k)] = static_cast<int64_t>(kTurnScale * std::sin(radians));
  }

  SwirlDistanceCache own_cache;
  SwirlDistanceCache& cache = args.swirl_cache != nullptr ? *args.swirl_cache : own_cache;
  const bool cached = FitCache(cache, width, height, cx, cy);
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* out = effects::RectRow(args.output, area, y);
    const uint16_t* distances = cached ? cache.distances.data() + y * width : nullptr;
    const int64_t dy = y - cy;
    for (int64_t x = 0; x < width; ++x) {
      const int64_t dx = x - cx;
      const int64_t d = std::min(cached ? int64_t{distances[x]} : Distance(dx, dy), steps - 1);
      const int64_t c = cos_turn[static_cast<size_t>(d)], s = sin_turn[static_cast<size_t>(d)];
      const int64_t sx = std::clamp(((dx * c - dy * s) >> 8) + cx, int64_t{0}, width - 1);
      const int64_t sy = std::clamp(((dx * s + dy * c) >> 8) + cy, int64_t{0}, height - 1);
      std::memcpy(out + x * kBytesPerPixel, in.Row(sy) + sx * kBytesPerPixel, kBytesPerPixel);
    }
  }
}

}  // namespace qv
