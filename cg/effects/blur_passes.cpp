/*
 * Blurs a block of four-byte pixels along its rows or its columns, as plain box means or with
 * weights that fall off from the middle. The passes without a suffix test whether the longest
 * window or the largest weight total fits the fast lane routines, and otherwise go to the
 * Reference passes, which pick a template instance by channel range. Box passes keep running sums,
 * while weighted ones sum each window anew from the taps of BuildBlurWeights, which must have been
 * called with the same r. Input and output must not overlap. Running out of memory is left to the
 * caller to catch.
 */
#include "cg/effects/blur_passes.h"

#include <algorithm>
#include <cstring>

#include "cg/effects/pixel_lanes.h"
#include "pixels/pixel_layout.h"

namespace qv::effects {
namespace {

// ⌊sum/count⌋ for sums of at most 255·count. Up to kReciprocalCounts the
// quotient is (sum·⌈2^32/count⌉) >> 32, exact because sum·(error of the
// reciprocal) < 255·count² < 2^32; longer windows divide.
constexpr int64_t kReciprocalCounts = 4096;

uint64_t Reciprocal(int64_t count) {
  // Zero marks a count too long for the multiplication, and Mean then divides. The count must be
  // at least 1. For count 3 the reciprocal is 1431655766, and a sum of 5 gives 5 * 1431655766 >>
  // 32 = 1.
  return count <= kReciprocalCounts ? ((uint64_t{1} << 32) + static_cast<uint64_t>(count) - 1) / count : 0;
}

inline uint8_t Mean(uint64_t sum, int64_t count, uint64_t reciprocal) {
  return static_cast<uint8_t>(reciprocal != 0 ? sum * reciprocal >> 32 : sum / static_cast<uint64_t>(count));
}

// The reciprocals of every window size up to `max_count`.
std::vector<uint64_t> Reciprocals(int64_t max_count) {
  // Indexed by the count itself, so entry 0 stays unused. Near the edges a line meets many window
  // sizes, and the table spares a division for each pixel.
  std::vector<uint64_t> table(static_cast<size_t>(std::min(max_count, kReciprocalCounts) + 1));
  for (size_t count = 1; count < table.size(); ++count) table[count] = Reciprocal(static_cast<int64_t>(count));
  return table;
}

uint64_t ReciprocalFrom(const std::vector<uint64_t>& table, int64_t count) {
  return count < static_cast<int64_t>(table.size()) ? table[count] : 0;
}

// The window of x is x - r .. x + r cut to the row, and the divisor is the number of pixels left
// in it. With w = 5 and r = 1 the counts are 2, 3, 3, 3, 2. The channel bounds are template
// constants, so the inner loops have a fixed length.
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
      // At the right edge nothing enters any more and hi stays at w - 1, so the count shrinks from
      // the left alone.
      if (x + 1 + r < w) {
        hi = x + 1 + r;
        for (int c = First; c < Last; ++c) sum[c] += row[hi * kBytesPerPixel + c];
      }
      // The leaving pixel is read from the input after the output at that index was written.
      // Blurring in place would subtract a mean that was never added and spoil the rest of the
      // row.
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
      // The row leaves with the weight 1 it came in with, so the unsigned sums return exactly to
      // the remaining rows and cannot wrap.
      AccumulateRow<First, Last>(sums, in.pixels + lo * in.stride, w, 1, true);
      lo = y - r + 1;
    }
  }
}

template <int First, int Last>
void WeightedHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                        const BlurWeights& weights) {
  ForEachHorizontalWindow(in, out, w, h, r, weights, [&](const uint8_t* window, const WindowTaps& taps, uint8_t* to) {
    uint64_t sum[4] = {};
    for (int64_t k = taps.k_first; k <= taps.k_last; ++k) {
      // A uniform window has no weight above zero in its range, so each pixel counts once and the
      // total is the window's length.
      const uint64_t weight = taps.uniform ? 1 : weights.taps[k];
      for (int c = First; c < Last; ++c) sum[c] += window[k * kBytesPerPixel + c] * weight;
    }
    for (int c = First; c < Last; ++c) to[c] = static_cast<uint8_t>(sum[c] / taps.total);
  });
}

template <int First, int Last>
void WeightedVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                      const BlurWeights& weights) {
  std::vector<uint64_t> sums(static_cast<size_t>(w) * kBytesPerPixel);
  for (int64_t y = 0; y < h; ++y) {
    const int64_t lo = std::max<int64_t>(y - r, 0), hi = std::min(y + r, h - 1);
    const WindowTaps taps = TapsOfWindow(weights, hi - lo + 1);
    // The sums start afresh for each row: when the window moves, every row in it gets another
    // weight, so nothing can be carried over as in BoxVertical.
    std::fill(sums.begin(), sums.end(), 0);
    // Tap k belongs to row lo + k: the weights count from the window's first row, not from y. A
    // window cut at the top therefore loses the last taps, not the first.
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

void BoxPassHorizontalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                ChannelRange channels) {
  // A radius of w already covers the whole row from every x, so the clamp changes no result and
  // keeps 2 * r + 1 from overflowing. Channels outside the range are not written.
  QV_FOR_CHANNELS(BoxHorizontal, channels, in, out, w, h, std::min(r, w));
}

void BoxPassVerticalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                              ChannelRange channels) {
  QV_FOR_CHANNELS(BoxVertical, channels, in, out, w, h, std::min(r, h));
}

namespace {

// The longest window of a line of `length` pixels is 2r + 1 or the line.
bool FastBoxFits(int64_t length, int64_t r) {
  // The radius is clamped before it is doubled, so a huge r cannot overflow. A length of 100 gives
  // 21 for r = 10 and 100 for r = 1000.
  return std::min(length, 2 * std::min(r, length) + 1) <= kBoxFastMaxCount;
}

}  // namespace

void BoxPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels) {
  // The fast pass is not told the channel range. A caller that needs certain values in the other
  // channels must set them afterwards, as FinishRows does.
  if (FastBoxFits(w, r))
    BoxPassHorizontalFast(in, out, w, h, r);
  else
    BoxPassHorizontalReference(in, out, w, h, r, channels);
}

void BoxPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels) {
  if (FastBoxFits(h, r))
    BoxPassVerticalFast(in, out, w, h, r);
  else
    BoxPassVerticalReference(in, out, w, h, r, channels);
}

void BoxPassBoth(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels,
                 Finish finish) {
  // Both directions must fit, since the fast routine does the two in one call; one long side sends
  // both through the reference passes.
  if (FastBoxFits(w, r) && FastBoxFits(h, r)) {
    BoxPassBothFast(in, out, w, h, r, finish);
    return;
  }
  std::vector<uint8_t> middle(static_cast<size_t>(w * h) * kBytesPerPixel);
  BoxPassHorizontalReference(in, {middle.data(), w * kBytesPerPixel}, w, h, r, channels);
  BoxPassVerticalReference({middle.data(), w * kBytesPerPixel}, out, w, h, r, channels);
  // The finish takes the original input, not the intermediate block, whose channels outside the
  // range are still zero.
  FinishRows(in, out, w, h, finish);
}

void FinishRows(PixelBlock source, MutablePixelBlock out, int64_t w, int64_t h, Finish finish) {
  if (finish == Finish::kNone) return;
  // Whole pixels as 32-bit values (B, G, R, A from the low byte up).
  const uint32_t from_source = finish == Finish::kSourceAlpha ? 0xFF000000u : 0;
  // The two masks split the pixel between output and source. For output 0x80112233 and source
  // 0xFF445566, kSourceAlpha gives 0xFF112233; the other finish keeps the blurred alpha over
  // black, 0x80000000.
  const uint32_t kept = finish == Finish::kSourceAlpha ? 0x00FFFFFFu : 0xFF000000u;
  for (int64_t y = 0; y < h; ++y) {
    uint8_t* to = out.pixels + y * out.stride;
    const uint8_t* from = source.pixels + y * source.stride;
    for (int64_t x = 0; x < w; ++x) {
      uint32_t pixel, own;
      // Copied through memcpy because a byte row promises no alignment for 32-bit access.
      std::memcpy(&pixel, to + x * kBytesPerPixel, sizeof pixel);
      std::memcpy(&own, from + x * kBytesPerPixel, sizeof own);
      pixel = (pixel & kept) | (own & from_source);
      std::memcpy(to + x * kBytesPerPixel, &pixel, sizeof pixel);
    }
  }
}

// `needed` must reach the longest line to be blurred, or longer windows would miss their later
// taps. It also keeps a large radius from building taps that no window can use.
BlurWeights BuildBlurWeights(int64_t r, int64_t needed) {
  BlurWeights weights;
  const int64_t count = std::max<int64_t>(0, std::min(2 * r + 1, needed));
  weights.taps.resize(static_cast<size_t>(count));
  weights.prefix.resize(static_cast<size_t>(count) + 1);
  for (int64_t k = 0; k < count; ++k) {
    // The weight is a flat 512 within r / 4 of the middle and halves with each further step. For r
    // = 4 the taps are 64, 128, 256, 512, 512, 512, 256, 128, 64. From a shift of 10 the result is
    // zero anyway, and the test avoids shifts wider than the type.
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

WindowTaps TapsOfWindow(const BlurWeights& weights, int64_t length) {
  // Zero taps at both ends are skipped. For r = 100 the non-zero taps are 66 .. 134, so a window
  // of 101 pixels uses 66 .. 100 with the total 13823.
  const int64_t k_last = std::min(weights.last_nonzero, length - 1);
  if (k_last >= weights.first_nonzero) {
    const uint64_t total = weights.prefix[k_last + 1] - weights.prefix[weights.first_nonzero];
    if (total != 0) return {weights.first_nonzero, k_last, total, false};
  }
  // A window too short to reach a non-zero tap would have the total 0 to divide by, so it becomes
  // a plain mean. With r = 100 this happens up to a length of 66.
  return {0, length - 1, static_cast<uint64_t>(length), true};
}

void WeightedPassHorizontalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                     const BlurWeights& weights, ChannelRange channels) {
  QV_FOR_CHANNELS(WeightedHorizontal, channels, in, out, w, h, r, weights);
}

void WeightedPassVerticalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                   const BlurWeights& weights, ChannelRange channels) {
  QV_FOR_CHANNELS(WeightedVertical, channels, in, out, w, h, r, weights);
}

namespace {

// Every weight total of a line of `length` pixels (at most all the taps, or
// the plain count of a window) fits the lanes' exact division.
bool FastWeightsFit(const BlurWeights& weights, int64_t length) {
  // The sum of all taps bounds the total of every shorter window, so one test covers the whole
  // line.
  const uint64_t most = weights.prefix.empty() ? 0 : weights.prefix.back();
  return std::max<uint64_t>(most, static_cast<uint64_t>(length)) <= kLaneDividerMaxTotal;
}

}  // namespace

void WeightedPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                            const BlurWeights& weights, ChannelRange channels) {
  if (FastWeightsFit(weights, w))
    WeightedPassHorizontalFast(in, out, w, h, r, weights);
  else
    WeightedPassHorizontalReference(in, out, w, h, r, weights, channels);
}

void WeightedPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                          const BlurWeights& weights, ChannelRange channels) {
  if (FastWeightsFit(weights, h))
    WeightedPassVerticalFast(in, out, w, h, r, weights);
  else
    WeightedPassVerticalReference(in, out, w, h, r, weights, channels);
}

}  // namespace qv::effects
