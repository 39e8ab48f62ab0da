/*
 * Resizes an image in two separable passes with a Lanczos kernel in fixed-point weights. For each
 * axis a table lists, per target position, the source pixels to read and their weights; the first
 * pass then narrows or widens every source row into an intermediate image, and the second combines
 * its rows into the output. Each pass picks the SSE2 form when its table's sums fit 32 bits, and
 * the 64-bit scalar loops otherwise. The reference entry points share the tables but stay on the
 * scalar loops.
 */
#include "cg/resize/filtered_resize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "cg/pixel_buffer.h"
#include "cg/resize/filtered_passes.h"
#include "pixels/pixel_layout.h"

namespace qv {
namespace {

// Pi as a float holds it. Sinc(1) is therefore about -3e-8 instead of 0, which still truncates to
// a weight of 0.
constexpr double kSinglePrecisionPi = 3.1415927410125732;
// A kernel value of 1.0 becomes the integer weight 65536.
constexpr double kFullWeight = 65536.0;
// A position whose weights sum to less than this shows too little of the
// source and takes the unscaled kernel.
constexpr int64_t kLeastCarriedWeight = 32768;
// The unscaled kernel reaches two source pixels either way.
constexpr double kUnscaledSupport = 2.0;

// Source index j folded into 0 .. size - 1: reflected at the start about
// pixel 0 (-1 reads 1) and at the end about the last pixel's far edge
// (size reads size - 1). Each fold brings j nearer; the clamp only guards.
int32_t MirrorIndex(int64_t j, int32_t size) {
  // With size 4, index -2 reads pixel 2, and index 5 reads 2 * 4 - 5 - 1 = 2.
  for (int folds = 0; folds < 64 && (j < 0 || j >= size); ++folds) j = j < 0 ? -j : 2 * int64_t{size} - j - 1;
  return static_cast<int32_t>(std::clamp<int64_t>(j, 0, size - 1));
}

// The taps of one target position, with index and weight running in parallel. Near an edge folding
// can list the same pixel more than once; such taps stay separate and their contributions add up.
struct PositionTaps {
  std::vector<int32_t> index;
  std::vector<int32_t> weight;
  int64_t sum = 0;
};

// The scaled kernel's weights of position c: scale s, support 2 / s.
void ScaledTaps(double c, double scale, int32_t size, PositionTaps& taps) {
  // At scale 0.5 the support is 4, so position c = 10 visits pixels 6 to 14.
  const double support = 2.0 / scale;
  const double inverse = 1.0 / scale;
  const int64_t low = static_cast<int64_t>(std::floor(c - support));
  const int64_t high = static_cast<int64_t>(std::ceil(c + support));
  for (int64_t j = low; j <= high; ++j) {
    // Dividing by `inverse` offsets the wider kernel's larger number of taps: at scale 0.5 the
    // centre weighs 32768, not 65536. The cast truncates each weight, so the sum is taken from the
    // integers actually used.
    const auto weight = static_cast<int32_t>(Lanczos2((c - static_cast<double>(j)) / inverse) / inverse * kFullWeight);
    taps.index.push_back(MirrorIndex(j, size));
    taps.weight.push_back(weight);
    taps.sum += weight;
  }
}

// Used when the scaled kernel falls between source pixels. For c = 1/3 it visits -2 to 3, and any
// pixel at distance 2 or more gets weight 0.
void UnscaledTaps(double c, int32_t size, PositionTaps& taps) {
  const int64_t low = static_cast<int64_t>(std::floor(c - kUnscaledSupport));
  const int64_t high = static_cast<int64_t>(std::ceil(c + kUnscaledSupport));
  for (int64_t j = low; j <= high; ++j) {
    const auto weight = static_cast<int32_t>(Lanczos2(c - static_cast<double>(j)) * kFullWeight);
    taps.index.push_back(MirrorIndex(j, size));
    taps.weight.push_back(weight);
    taps.sum += weight;
  }
}

void MeanTaps(int32_t size, PositionTaps& taps) {
  // Three pixels get 21845 each, 65535 in all. The minimum of 1 matters for sizes above 65536,
  // where the division gives 0.
  const int32_t weight = std::max<int32_t>(1, static_cast<int32_t>(kFullWeight) / size);
  for (int32_t j = 0; j < size; ++j) {
    taps.index.push_back(j);
    taps.weight.push_back(weight);
    taps.sum += weight;
  }
}

// Adds one position to the flat table. Positions must be appended in target order, because the
// passes look them up by target column or row.
void Append(const PositionTaps& taps, ResizeWeightTable& table) {
  table.first.push_back(static_cast<int32_t>(table.index.size()));
  table.count.push_back(static_cast<int32_t>(taps.index.size()));
  table.index.insert(table.index.end(), taps.index.begin(), taps.index.end());
  table.weight.insert(table.weight.end(), taps.weight.begin(), taps.weight.end());
  table.weight_sum.push_back(taps.sum);
}

// The channels of one target pixel from its sums over 1 + the sum of the
// weights, truncating.
void StorePixel(const int64_t* sum, int64_t weight_sum, uint8_t* out) {
  // Negative weights can push a sum below 0 or above the full range; StoredChannel brings the
  // quotient back into a byte.
  const int64_t divisor = 1 + weight_sum;
  for (int c = 0; c < kBytesPerPixel; ++c) out[c] = StoredChannel(sum[c] / divisor, c);
}

// The 64-bit sums hold for weights too large for the vector form.
void PassAcross(const ResizeWeightTable& table, const uint8_t* source, int32_t source_width,
                        uint8_t* target, int32_t target_width, int32_t lines) {
  for (int32_t y = 0; y < lines; ++y) {
    const uint8_t* row = source + static_cast<size_t>(y) * static_cast<size_t>(source_width) * kBytesPerPixel;
    uint8_t* out = target + static_cast<size_t>(y) * static_cast<size_t>(target_width) * kBytesPerPixel;
    for (int32_t x = 0; x < target_width; ++x) {
      int64_t sum[kBytesPerPixel] = {};
      const size_t first = static_cast<size_t>(table.first[static_cast<size_t>(x)]);
      const size_t end = first + static_cast<size_t>(table.count[static_cast<size_t>(x)]);
      for (size_t tap = first; tap < end; ++tap) {
        const uint8_t* pixel = row + static_cast<size_t>(table.index[tap]) * kBytesPerPixel;
        const int64_t weight = table.weight[tap];
        for (int c = 0; c < kBytesPerPixel; ++c) sum[c] += pixel[c] * weight;
      }
      StorePixel(sum, table.weight_sum[static_cast<size_t>(x)], out + static_cast<size_t>(x) * kBytesPerPixel);
    }
  }
}

// Keeps one running sum per channel value of the row and adds a whole weighted source row per tap.
void PassDown(const ResizeWeightTable& table, const uint8_t* source, uint8_t* target, int32_t width,
                      int32_t target_height) {
  const size_t row_values = static_cast<size_t>(width) * kBytesPerPixel;
  std::vector<int64_t> sums(row_values);
  for (int32_t y = 0; y < target_height; ++y) {
    std::fill(sums.begin(), sums.end(), 0);
    const size_t first = static_cast<size_t>(table.first[static_cast<size_t>(y)]);
    const size_t end = first + static_cast<size_t>(table.count[static_cast<size_t>(y)]);
    for (size_t tap = first; tap < end; ++tap) {
      const uint8_t* row = source + static_cast<size_t>(table.index[tap]) * row_values;
      const int64_t weight = table.weight[tap];
      for (size_t v = 0; v < row_values; ++v) sums[v] += row[v] * weight;
    }
    uint8_t* out = target + static_cast<size_t>(y) * row_values;
    const int64_t weight_sum = table.weight_sum[static_cast<size_t>(y)];
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = static_cast<size_t>(x) * kBytesPerPixel;
      StorePixel(sums.data() + at, weight_sum, out + at);
    }
  }
}

// Both tables are built before a pixel is written, so a failure leaves the output untouched. The
// pass across must run first: it fills the intermediate image, target_width by source_height
// pixels, that the pass down reads. That image holds bytes, so values are already truncated and
// clamped between the passes.
template <bool kWide>
bool ResizeWith(const FilteredResizeRequest& request) {
  ResizeWeightTable across, down;
  if (!BuildResizeWeights(request.source_width, request.target_width, across)) return false;
  if (!BuildResizeWeights(request.source_height, request.target_height, down)) return false;
  if (kWide) {
    reference::FilteredPassAcross(across, request.source, request.source_width, request.intermediate,
                                  request.target_width, request.source_height);
    reference::FilteredPassDown(down, request.intermediate, request.output, request.target_width,
                                request.target_height);
  } else {
    FilteredPassAcross(across, request.source, request.source_width, request.intermediate, request.target_width,
                       request.source_height);
    FilteredPassDown(down, request.intermediate, request.output, request.target_width, request.target_height);
  }
  return true;
}

}  // namespace

double Sinc(double x) {
  // Avoids 0 / 0 at the centre of the kernel.
  if (x == 0.0) return 1.0;
  const double angle = kSinglePrecisionPi * x;
  return std::sin(angle) / angle;
}

// Between distances 1 and 2 the result is negative, about -0.064 at 1.5.
double Lanczos2(double x) {
  const double distance = std::fabs(x);
  if (distance >= 2.0) return 0.0;
  return Sinc(distance) * Sinc(distance / 2.0);
}

// Maps the end pixels of both sizes onto each other: from 3 to 5 pixels the scale is 4 / 2 = 2,
// and target pixel 4 reads position 2, the last. A one-pixel source would divide by zero and is
// handled first.
double ResizeScale(int32_t source_size, int32_t target_size) {
  if (source_size == 1) return static_cast<double>(target_size) / 1.0;
  return static_cast<double>(target_size - 1) / static_cast<double>(source_size - 1);
}

// Leaves the table empty when it returns false.
bool BuildResizeWeights(int32_t source_size, int32_t target_size, ResizeWeightTable& table) {
  table = ResizeWeightTable{};
  if (source_size <= 0 || target_size <= 0) return false;
  const double scale = ResizeScale(source_size, target_size);
  // Taps per position: 2 support + 3 at the most, or the whole source for
  // the mean; the unscaled kernel needs at most 7.
  const double per_position = scale == 0.0 ? source_size : std::max(2.0 * (2.0 / scale) + 3.0, 7.0);
  // Counts one index and one weight per tap. From 9 to 5 pixels the estimate is 11 taps per
  // position, 440 bytes in all. Computing in double avoids integer overflow before the comparison.
  const double bytes = per_position * target_size * 2.0 * sizeof(int32_t);
  if (bytes > static_cast<double>(kMaxPixelBufferBytes)) return false;
  table.first.reserve(static_cast<size_t>(target_size));
  table.index.reserve(static_cast<size_t>(per_position * target_size));
  table.weight.reserve(static_cast<size_t>(per_position * target_size));
  PositionTaps taps;
  for (int32_t i = 0; i < target_size; ++i) {
    taps = PositionTaps{};
    // The scale is exactly 0 when several source pixels shrink to one, and dividing by it below
    // would be meaningless.
    if (scale == 0.0) {
      MeanTaps(source_size, taps);
    } else {
      const double c = static_cast<double>(i) / scale;
      ScaledTaps(c, scale, source_size, taps);
      // From 2 to 4 pixels the scale is 3, and position 1 lies at c = 1/3. The nearest pixels are
      // then 1 and 2 kernel units away, all weights truncate to 0, and the unscaled kernel takes
      // over.
      if (taps.sum < kLeastCarriedWeight) {
        taps = PositionTaps{};
        UnscaledTaps(c, source_size, taps);
      }
    }
    Append(taps, table);
  }
  return true;
}

void FilteredPassAcross(const ResizeWeightTable& table, const uint8_t* source, int32_t source_width,
                        uint8_t* target, int32_t target_width, int32_t lines) {
  // Both branches store the same bytes, since the split weights recombine exactly and both
  // divisions truncate.
  if (FitsSplitWeightSums(table)) {
    FilteredPassAcrossSse2(table, source, source_width, target, target_width, lines);
  } else {
    PassAcross(table, source, source_width, target, target_width, lines);
  }
}

void FilteredPassDown(const ResizeWeightTable& table, const uint8_t* source, uint8_t* target, int32_t width,
                      int32_t target_height) {
  // The row table is tested on its own, so one pass may run in vector form and the other in scalar
  // form.
  if (FitsSplitWeightSums(table)) {
    FilteredPassDownSse2(table, source, target, width, target_height);
  } else {
    PassDown(table, source, target, width, target_height);
  }
}

// False means that a table could not be built, for a size below 1 or a table over the byte limit.
bool ResizeFiltered(const FilteredResizeRequest& request) { return ResizeWith<false>(request); }

namespace reference {

void FilteredPassAcross(const ResizeWeightTable& table, const uint8_t* source, int32_t source_width,
                        uint8_t* target, int32_t target_width, int32_t lines) {
  PassAcross(table, source, source_width, target, target_width, lines);
}

void FilteredPassDown(const ResizeWeightTable& table, const uint8_t* source, uint8_t* target, int32_t width,
                      int32_t target_height) {
  PassDown(table, source, target, width, target_height);
}

bool ResizeFiltered(const FilteredResizeRequest& request) { return ResizeWith<true>(request); }

}  // namespace reference
}  // namespace qv
