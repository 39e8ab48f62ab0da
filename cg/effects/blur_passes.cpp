#include "cg/effects/blur_passes.h"

#include <algorithm>

#include "render/pixel_layout.h"

namespace qv::effects {
namespace {

// ⌊sum/count⌋ for sums of at most 255·count. Up to kReciprocalCounts the
// quotient is (sum·⌈2^32/count⌉) >> 32, exact because sum·(error of the
// reciprocal) < 255·count² < 2^32; longer windows divide.
constexpr int64_t kReciprocalCounts = 4096;

uint64_t Reciprocal(int64_t count) {
  return count <= kReciprocalCounts ? ((uint64_t{1} << 32) + static_cast<uint64_t>(count) - 1) / count : 0;
}

inline uint8_t Mean(uint64_t sum, int64_t count, uint64_t reciprocal) {
  return static_cast<uint8_t>(reciprocal != 0 ? sum * reciprocal >> 32 : sum / static_cast<uint64_t>(count));
}

// The reciprocals of every window size up to `max_count`.
std::vector<uint64_t> Reciprocals(int64_t max_count) {
  std::vector<uint64_t> table(static_cast<size_t>(std::min(max_count, kReciprocalCounts) + 1));
  for (size_t count = 1; count < table.size(); ++count) table[count] = Reciprocal(static_cast<int64_t>(count));
  return table;
}

uint64_t ReciprocalFrom(const std::vector<uint64_t>& table, int64_t count) {
  return count < static_cast<int64_t>(table.size()) ? table[count] : 0;
}

template <int First, int Last>
void BoxHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r) {
  const std::vector<uint64_t> reciprocals = Reciprocals(std::min(w, 2 * r + 1));
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = in.pixels + y * in.stride;
    uint8_t* to = out.pixels + y * out.stride;
    uint64_t sum[4] = {};
    int64_t lo = 0, hi = std::min(r, w - 1);
    for (int64_t k = 0; k <= hi; ++k)
      for (int c = First; c < Last; ++c) sum[c] += row[k * kBytesPerPixel + c];
    for (int64_t x = 0; x < w; ++x) {
      const int64_t count = hi - lo + 1;
      const uint64_t reciprocal = ReciprocalFrom(reciprocals, count);
      for (int c = First; c < Last; ++c) to[x * kBytesPerPixel + c] = Mean(sum[c], count, reciprocal);
      if (x + 1 + r < w) {
        hi = x + 1 + r;
        for (int c = First; c < Last; ++c) sum[c] += row[hi * kBytesPerPixel + c];
      }
      if (x - r >= 0) {
        for (int c = First; c < Last; ++c) sum[c] -= row[lo * kBytesPerPixel + c];
        lo = x - r + 1;
      }
    }
  }
}

// Adds one row, times `weight`, to the column sums, or removes it.
template <int First, int Last>
void AccumulateRow(std::vector<uint64_t>& sums, const uint8_t* row, int64_t w, uint64_t weight, bool remove) {
  for (int64_t x = 0; x < w; ++x)
    for (int c = First; c < Last; ++c) {
      const uint64_t value = row[x * kBytesPerPixel + c] * weight;
      if (remove)
        sums[x * kBytesPerPixel + c] -= value;
      else
        sums[x * kBytesPerPixel + c] += value;
    }
}

template <int First, int Last>
void StoreMeans(uint8_t* to, const std::vector<uint64_t>& sums, int64_t w, int64_t count) {
  const uint64_t reciprocal = Reciprocal(count);
  for (int64_t x = 0; x < w; ++x)
    for (int c = First; c < Last; ++c)
      to[x * kBytesPerPixel + c] = Mean(sums[x * kBytesPerPixel + c], count, reciprocal);
}

// Column windows kept as running sums of whole rows, so the block is read
// row by row.
template <int First, int Last>
void BoxVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r) {
  std::vector<uint64_t> sums(static_cast<size_t>(w) * kBytesPerPixel);
  int64_t lo = 0, hi = std::min(r, h - 1);
  for (int64_t k = 0; k <= hi; ++k) AccumulateRow<First, Last>(sums, in.pixels + k * in.stride, w, 1, false);
  for (int64_t y = 0; y < h; ++y) {
    StoreMeans<First, Last>(out.pixels + y * out.stride, sums, w, hi - lo + 1);
    if (y + 1 + r < h) {
      hi = y + 1 + r;
      AccumulateRow<First, Last>(sums, in.pixels + hi * in.stride, w, 1, false);
    }
    if (y - r >= 0) {
      AccumulateRow<First, Last>(sums, in.pixels + lo * in.stride, w, 1, true);
      lo = y - r + 1;
    }
  }
}

// The taps a window of `length` pixels uses: k_first .. k_last with their
// sum, or every pixel at weight 1 when that sum would be 0.
struct WindowTaps {
  int64_t k_first, k_last;
  uint64_t total;
  bool uniform;
};

WindowTaps TapsOfWindow(const BlurWeights& weights, int64_t length) {
  const int64_t k_last = std::min(weights.last_nonzero, length - 1);
  if (k_last >= weights.first_nonzero) {
    const uint64_t total = weights.prefix[k_last + 1] - weights.prefix[weights.first_nonzero];
    if (total != 0) return {weights.first_nonzero, k_last, total, false};
  }
  return {0, length - 1, static_cast<uint64_t>(length), true};
}

template <int First, int Last>
void WeightedHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                        const BlurWeights& weights) {
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = in.pixels + y * in.stride;
    uint8_t* to = out.pixels + y * out.stride;
    for (int64_t x = 0; x < w; ++x) {
      const int64_t lo = std::max<int64_t>(x - r, 0), hi = std::min(x + r, w - 1);
      const WindowTaps taps = TapsOfWindow(weights, hi - lo + 1);
      uint64_t sum[4] = {};
      for (int64_t k = taps.k_first; k <= taps.k_last; ++k) {
        const uint64_t weight = taps.uniform ? 1 : weights.taps[k];
        for (int c = First; c < Last; ++c) sum[c] += row[(lo + k) * kBytesPerPixel + c] * weight;
      }
      for (int c = First; c < Last; ++c) to[x * kBytesPerPixel + c] = static_cast<uint8_t>(sum[c] / taps.total);
    }
  }
}

template <int First, int Last>
void WeightedVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                      const BlurWeights& weights) {
  std::vector<uint64_t> sums(static_cast<size_t>(w) * kBytesPerPixel);
  for (int64_t y = 0; y < h; ++y) {
    const int64_t lo = std::max<int64_t>(y - r, 0), hi = std::min(y + r, h - 1);
    const WindowTaps taps = TapsOfWindow(weights, hi - lo + 1);
    std::fill(sums.begin(), sums.end(), 0);
    for (int64_t k = taps.k_first; k <= taps.k_last; ++k)
      AccumulateRow<First, Last>(sums, in.pixels + (lo + k) * in.stride, w, taps.uniform ? 1 : weights.taps[k], false);
    uint8_t* to = out.pixels + y * out.stride;
    for (int64_t x = 0; x < w; ++x)
      for (int c = First; c < Last; ++c)
        to[x * kBytesPerPixel + c] = static_cast<uint8_t>(sums[x * kBytesPerPixel + c] / taps.total);
  }
}

// Calls the instance of `pass` for a channel range.
#define QV_FOR_CHANNELS(pass, channels, ...)           \
  do {                                                 \
    if ((channels).first == 0 && (channels).last == 3) \
      pass<0, 3>(__VA_ARGS__);                         \
    else if ((channels).first == 3)                    \
      pass<3, 4>(__VA_ARGS__);                         \
    else                                               \
      pass<0, 4>(__VA_ARGS__);                         \
  } while (false)

}  // namespace

void BoxPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels) {
  QV_FOR_CHANNELS(BoxHorizontal, channels, in, out, w, h, std::min(r, w));
}

void BoxPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels) {
  QV_FOR_CHANNELS(BoxVertical, channels, in, out, w, h, std::min(r, h));
}

BlurWeights BuildBlurWeights(int64_t r, int64_t needed) {
  BlurWeights weights;
  const int64_t count = std::max<int64_t>(0, std::min(2 * r + 1, needed));
  weights.taps.resize(static_cast<size_t>(count));
  weights.prefix.resize(static_cast<size_t>(count) + 1);
  for (int64_t k = 0; k < count; ++k) {
    const int64_t shift = std::max<int64_t>(0, (k > r ? k - r : r - k) - r / 4);
    weights.taps[k] = shift >= 10 ? 0 : 512u >> shift;
    weights.prefix[k + 1] = weights.prefix[k] + weights.taps[k];
    if (weights.taps[k] != 0) {
      if (weights.last_nonzero < 0) weights.first_nonzero = k;
      weights.last_nonzero = k;
    }
  }
  return weights;
}

void WeightedPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                            const BlurWeights& weights, ChannelRange channels) {
  QV_FOR_CHANNELS(WeightedHorizontal, channels, in, out, w, h, r, weights);
}

void WeightedPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                          const BlurWeights& weights, ChannelRange channels) {
  QV_FOR_CHANNELS(WeightedVertical, channels, in, out, w, h, r, weights);
}

}  // namespace qv::effects
