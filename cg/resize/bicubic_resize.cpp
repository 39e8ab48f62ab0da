#include "cg/resize/bicubic_resize.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pixels/pixel_layout.h"

namespace qv {
namespace {

constexpr int kTaps = 4;
constexpr int kFractions = 256;

// One target row's or column's taps: the source index of tap 0 (the one at
// -1), the fraction, the kernel weight of each tap and whether it lies
// inside the source.
struct CubicTaps {
  int64_t first = 0;
  int fraction = 0;
  int32_t weight[kTaps] = {};
  bool inside[kTaps] = {};
  bool all_inside = false;
};

// Pixels first..end - 1 of an axis map inside the source: past the leading
// ones that fall before it, up to the first that falls outside again.
struct CubicAxis {
  std::vector<CubicTaps> taps;
  int32_t first = 0;
  int32_t end = 0;
};

// Tap distances (1/256 pixel) for the fraction f of taps -1, 0, +1, +2.
void TapDistances(int f, int (&distance)[kTaps]) {
  distance[0] = 256 + f;
  distance[1] = f;
  distance[2] = 256 - f;
  distance[3] = 512 - f;
}

void KernelWeights(int fraction, int32_t (&weight)[kTaps]) {
  int distance[kTaps];
  TapDistances(fraction, distance);
  for (int k = 0; k < kTaps; ++k) weight[k] = CubicKernelTable()[static_cast<size_t>(distance[k])];
}

// A tap's weight: the product of its row's and column's, truncated toward
// zero (the kernel's negative lobes included).
int32_t TapWeight(int32_t row_weight, int32_t column_weight) { return row_weight * column_weight / 256; }

CubicAxis BuildAxis(int32_t low, int32_t high, int32_t source_size, int32_t pixels) {
  CubicAxis axis;
  axis.taps.resize(static_cast<size_t>(pixels));
  const int64_t extent = int64_t{high} - low + 1;
  auto source_index = [&](int32_t j, int64_t& position) {
    position = ((int64_t{j} * 65536) / pixels) * extent >> 8;
    return low + (position >> 8);
  };
  int64_t position = 0;
  while (axis.first < pixels && source_index(axis.first, position) < 0) ++axis.first;
  axis.end = axis.first;
  for (; axis.end < pixels; ++axis.end) {
    const int64_t index = source_index(axis.end, position);
    if (index < 0 || index >= source_size) break;
    CubicTaps& taps = axis.taps[static_cast<size_t>(axis.end)];
    taps.first = index - 1;
    taps.fraction = static_cast<int>(position & 255);
    KernelWeights(taps.fraction, taps.weight);
    taps.all_inside = true;
    for (int k = 0; k < kTaps; ++k) {
      const int64_t tap = index - 1 + k;
      taps.inside[k] = tap >= 0 && tap < source_size;
      taps.all_inside &= taps.inside[k];
    }
  }
  return axis;
}

uint8_t* OutputRow(const BicubicRequest& request, int32_t row) {
  return request.output + static_cast<size_t>(row) * static_cast<size_t>(request.target_width) * kBytesPerPixel;
}

const uint8_t* SourceAt(const BicubicRequest& request, int64_t column, int64_t row) {
  return request.source +
         (static_cast<size_t>(row) * static_cast<size_t>(request.source_width) + static_cast<size_t>(column)) *
             kBytesPerPixel;
}

void CubicPixel(const BicubicRequest& request, const CubicTaps& row_taps, const CubicTaps& column_taps,
                uint8_t* out) {
  int32_t sum[kBytesPerPixel] = {};
  int32_t weight_sum = 0;
  for (int ty = 0; ty < kTaps; ++ty) {
    if (!row_taps.inside[ty]) continue;
    for (int tx = 0; tx < kTaps; ++tx) {
      if (!column_taps.inside[tx]) continue;
      const int32_t weight = TapWeight(row_taps.weight[ty], column_taps.weight[tx]);
      const uint8_t* pixel = SourceAt(request, column_taps.first + tx, row_taps.first + ty);
      for (int c = 0; c < kBytesPerPixel; ++c) sum[c] += pixel[c] * weight;
      weight_sum += weight;
    }
  }
  const int32_t divisor = weight_sum == 0 ? 1 : weight_sum;
  for (int c = 0; c < kBytesPerPixel; ++c) out[c] = static_cast<uint8_t>(std::clamp(sum[c] / divisor, 0, 255));
}

// Zero outside the mapped rows and columns; `pixel` fills the rest.
template <typename PixelOf>
void ResizeRows(const BicubicRequest& request, PixelOf pixel) {
  const int32_t width = request.target_width, height = request.target_height;
  if (width <= 0 || height <= 0 || request.output == nullptr) return;
  const size_t row_bytes = static_cast<size_t>(width) * kBytesPerPixel;
  if (request.source == nullptr || request.source_width <= 0 || request.source_height <= 0) {
    std::memset(request.output, 0, row_bytes * static_cast<size_t>(height));
    return;
  }
  const CubicAxis rows = BuildAxis(request.top, request.bottom, request.source_height, height);
  const CubicAxis columns = BuildAxis(request.left, request.right, request.source_width, width);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* out = OutputRow(request, y);
    if (y < rows.first || y >= rows.end) {
      std::memset(out, 0, row_bytes);
      continue;
    }
    std::memset(out, 0, static_cast<size_t>(columns.first) * kBytesPerPixel);
    std::memset(out + static_cast<size_t>(columns.end) * kBytesPerPixel, 0,
                static_cast<size_t>(width - columns.end) * kBytesPerPixel);
    const CubicTaps& row_taps = rows.taps[static_cast<size_t>(y)];
    for (int32_t x = columns.first; x < columns.end; ++x) {
      pixel(row_taps, columns.taps[static_cast<size_t>(x)], out + static_cast<size_t>(x) * kBytesPerPixel);
    }
  }
}

// The 16 tap weights of one pair of fractions, laid out for _mm_madd_epi16
// over two neighbouring columns at a time: per tap row, columns 0 and 1
// alternating, then columns 2 and 3; and their sum.
struct alignas(16) CubicPixelWeights {
  int16_t pairs[kTaps][2][8];
  int32_t sum;
};

// The weights of every column fraction for one row fraction, made when a
// row first needs them.
class CubicWeightCache {
 public:
  const CubicPixelWeights& For(int row_fraction, int column_fraction) {
    std::unique_ptr<CubicPixelWeights[]>& table = by_row_fraction_[static_cast<size_t>(row_fraction)];
    if (table == nullptr) table = Build(row_fraction);
    return table[static_cast<size_t>(column_fraction)];
  }

 private:
  static std::unique_ptr<CubicPixelWeights[]> Build(int row_fraction) {
    auto table = std::make_unique<CubicPixelWeights[]>(kFractions);
    int32_t row_weight[kTaps];
    KernelWeights(row_fraction, row_weight);
    for (int f = 0; f < kFractions; ++f) {
      int32_t column_weight[kTaps];
      KernelWeights(f, column_weight);
      CubicPixelWeights& w = table[static_cast<size_t>(f)];
      w.sum = 0;
      for (int ty = 0; ty < kTaps; ++ty) {
        for (int tx = 0; tx < kTaps; ++tx) {
          const int32_t weight = TapWeight(row_weight[ty], column_weight[tx]);
          for (int lane = tx % 2; lane < 8; lane += 2) w.pairs[ty][tx / 2][lane] = static_cast<int16_t>(weight);
          w.sum += weight;
        }
      }
    }
    return table;
  }

  std::unique_ptr<CubicPixelWeights[]> by_row_fraction_[kFractions];
};

// Two pixels' 16-bit channels, [b g r a b' g' r' a'], as [b b' g g' r r' a a'].
__m128i PairChannels(__m128i two_pixels) {
  return _mm_unpacklo_epi16(two_pixels, _mm_srli_si128(two_pixels, 8));
}

// A pixel whose 16 taps all lie inside the source. The quotient of two
// 32-bit integers in double precision truncates exactly as the integer
// division does.
void CubicPixelVector(const BicubicRequest& request, const CubicTaps& row_taps, const CubicTaps& column_taps,
                      const CubicPixelWeights& w, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = zero;
  for (int ty = 0; ty < kTaps; ++ty) {
    const __m128i four = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(SourceAt(request, column_taps.first, row_taps.first + ty)));
    const __m128i left = PairChannels(_mm_unpacklo_epi8(four, zero));
    const __m128i right = PairChannels(_mm_unpackhi_epi8(four, zero));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(left, _mm_load_si128(reinterpret_cast<const __m128i*>(w.pairs[ty][0]))));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(right, _mm_load_si128(reinterpret_cast<const __m128i*>(w.pairs[ty][1]))));
  }
  const __m128d divisor = _mm_set1_pd(w.sum == 0 ? 1.0 : static_cast<double>(w.sum));
  const __m128i low = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(sum), divisor));
  const __m128i high = _mm_cvttpd_epi32(_mm_div_pd(_mm_cvtepi32_pd(_mm_srli_si128(sum, 8)), divisor));
  const __m128i quotient = _mm_unpacklo_epi64(low, high);
  // Saturating packs clamp to 0 .. 255.
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(quotient, quotient), zero);
  const int value = _mm_cvtsi128_si32(packed);
  std::memcpy(out, &value, kBytesPerPixel);
}

}  // namespace

const std::array<int32_t, kCubicKernelEntries>& CubicKernelTable() {
  static const std::array<int32_t, kCubicKernelEntries> table = [] {
    std::array<int32_t, kCubicKernelEntries> k{};
    for (int i = 0; i < kCubicKernelEntries; ++i) {
      const double d = i / 256.0;
      const double value = d <= 1.0 ? 1.0 - 2.0 * d * d + d * d * d : 4.0 - 8.0 * d + 5.0 * d * d - d * d * d;
      k[static_cast<size_t>(i)] = static_cast<int32_t>(256.0 * value);  // truncates toward 0
    }
    return k;
  }();
  return table;
}

void ResizeBicubic(const BicubicRequest& request) {
  CubicWeightCache weights;
  ResizeRows(request, [&](const CubicTaps& row_taps, const CubicTaps& column_taps, uint8_t* out) {
    if (row_taps.all_inside && column_taps.all_inside) {
      CubicPixelVector(request, row_taps, column_taps, weights.For(row_taps.fraction, column_taps.fraction), out);
    } else {
      CubicPixel(request, row_taps, column_taps, out);
    }
  });
}

namespace reference {

void ResizeBicubic(const BicubicRequest& request) {
  ResizeRows(request, [&](const CubicTaps& row_taps, const CubicTaps& column_taps, uint8_t* out) {
    CubicPixel(request, row_taps, column_taps, out);
  });
}

}  // namespace reference
}  // namespace qv
