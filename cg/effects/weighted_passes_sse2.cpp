// The weighted passes four channels at a time: each tap adds its pixel's
// four channels times its weight into the lanes of one register, and the
// means come from the reciprocal of the window's weight total.
#include <emmintrin.h>

#include <algorithm>
#include <vector>

#include "cg/effects/blur_passes.h"
#include "cg/effects/pixel_lanes.h"
#include "pixels/pixel_layout.h"

namespace qv::effects {
namespace {

// The weight of tap k in all four lanes: a lane's low word times the
// pixel's value word (high words 0) is their 32-bit product.
__m128i WeightLanes(const BlurWeights& weights, const WindowTaps& taps, int64_t k) {
  return _mm_set1_epi32(taps.uniform ? 1 : static_cast<int32_t>(weights.taps[k]));
}

// The divider of the last total asked for, made again only when it changes
// (windows change their total only near the block's edges).
class DividerCache {
 public:
  const LaneDivider& For(uint64_t total) {
    if (total != total_) {
      total_ = total;
      divider_ = DividerFor(static_cast<int64_t>(total));
    }
    return divider_;
  }

 private:
  uint64_t total_ = 0;
  LaneDivider divider_{};
};

}  // namespace

void WeightedPassHorizontalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                const BlurWeights& weights) {
  DividerCache dividers;
  ForEachHorizontalWindow(in, out, w, h, r, weights, [&](const uint8_t* window, const WindowTaps& taps, uint8_t* to) {
    __m128i sums = _mm_setzero_si128();
    for (int64_t k = taps.k_first; k <= taps.k_last; ++k)
      sums = _mm_add_epi32(sums, _mm_madd_epi16(Widen(window + k * kBytesPerPixel), WeightLanes(weights, taps, k)));
    StorePixel(to, Divide(sums, dividers.For(taps.total)));
  });
}

void WeightedPassVerticalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                              const BlurWeights& weights) {
  std::vector<uint32_t> column_sums(static_cast<size_t>(w) * 4);
  const auto sums = [&](int64_t x) { return reinterpret_cast<__m128i*>(column_sums.data() + x * 4); };
  DividerCache dividers;
  for (int64_t y = 0; y < h; ++y) {
    const int64_t lo = std::max<int64_t>(y - r, 0), hi = std::min(y + r, h - 1);
    const WindowTaps taps = TapsOfWindow(weights, hi - lo + 1);
    std::fill(column_sums.begin(), column_sums.end(), 0);
    for (int64_t k = taps.k_first; k <= taps.k_last; ++k) {
      const uint8_t* row = in.pixels + (lo + k) * in.stride;
      const __m128i weight = WeightLanes(weights, taps, k);
      for (int64_t x = 0; x < w; ++x)
        _mm_storeu_si128(
            sums(x), _mm_add_epi32(_mm_loadu_si128(sums(x)), _mm_madd_epi16(Widen(row + x * kBytesPerPixel), weight)));
    }
    const LaneDivider& divider = dividers.For(taps.total);
    uint8_t* to = out.pixels + y * out.stride;
    for (int64_t x = 0; x < w; ++x) StorePixel(to + x * kBytesPerPixel, Divide(_mm_loadu_si128(sums(x)), divider));
  }
}

}  // namespace qv::effects
