// The one-dimensional passes the blurs are built from, over a w x h block
// of pixels read from one buffer and written to another (never the same).
// Each pass computes the channels [first, last) of every pixel: colour only
// (B, G, R), all four, or the alpha alone.
//
// Windows never reach past the block: the window of position x is
// max(x − r, 0) .. min(x + r, w − 1) and a mean is taken over the pixels in
// it.
#pragma once

#include <cstdint>
#include <vector>

#include "pixels/pixel_layout.h"

namespace qv::effects {

struct PixelBlock {
  const uint8_t* pixels;
  int64_t stride;  // bytes per row
};
struct MutablePixelBlock {
  uint8_t* pixels;
  int64_t stride;
};

struct ChannelRange {
  int first, last;
};
inline constexpr ChannelRange kColourChannels{0, 3};
inline constexpr ChannelRange kAllChannels{0, 4};
inline constexpr ChannelRange kAlphaChannel{3, 4};

// What the blurs put in the channels their passes do not compute: nothing,
// the source pixel's own alpha, or black colour.
enum class Finish { kNone, kSourceAlpha, kBlackColour };
void FinishRows(PixelBlock source, MutablePixelBlock out, int64_t w, int64_t h, Finish finish);

// Box means with running sums: the cost per pixel does not depend on r.
// These may also write the channels outside `channels` (the blurs set
// those afterwards): they take the fast form when its lanes hold every
// window, else the scalar one.
void BoxPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels);
void BoxPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels);
// The horizontal pass and then the vertical one on its result, then the
// finish from `in`. The fast form runs them row by row, keeping only the
// horizontal rows that vertical windows still need.
void BoxPassBoth(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels,
                 Finish finish);

// The scalar passes, which leave the other channels alone, and the fast
// ones (all four channels, SSE2), which give the same bytes for windows of
// up to kBoxFastMaxCount pixels.
inline constexpr int64_t kBoxFastMaxCount = 4096;
void BoxPassHorizontalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                ChannelRange channels);
void BoxPassVerticalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                              ChannelRange channels);
void BoxPassHorizontalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r);
void BoxPassVerticalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r);
void BoxPassBothFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, Finish finish);

// The weighted blur's taps for radius r: tap k (0 .. 2r) weighs
// 512 >> (|k − r| − ⌊r/4⌋) (no shift within ⌊r/4⌋ of the middle), 0 from
// the tenth halving on. Only the first `needed` taps are kept: a window
// never holds more pixels than the longer side of the block.
struct BlurWeights {
  std::vector<uint32_t> taps;
  std::vector<uint64_t> prefix;  // prefix[n] = taps[0] + ... + taps[n − 1]
  int64_t first_nonzero = 0, last_nonzero = -1;
};
BlurWeights BuildBlurWeights(int64_t r, int64_t needed);

// Weighted means: the k-th pixel of a window, counted from its first pixel,
// weighs tap k. A window whose taps are all 0 (far narrower than the
// radius) takes the plain mean of its pixels instead of dividing by 0.
// Like the box passes these may write the other channels too: they take
// the fast form when the lanes hold every sum, else the scalar one.
void WeightedPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                            const BlurWeights& weights, ChannelRange channels);
void WeightedPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                          const BlurWeights& weights, ChannelRange channels);

// The taps a window of `length` pixels uses: k_first .. k_last with their
// sum, or every pixel at weight 1 when that sum would be 0.
struct WindowTaps {
  int64_t k_first, k_last;
  uint64_t total;
  bool uniform;
};
WindowTaps TapsOfWindow(const BlurWeights& weights, int64_t length);

// Calls pixel(window, taps, to) for every pixel of a w x h block in rows:
// `window` is the first pixel of its horizontal window, `to` its output.
template <class Pixel>
void ForEachHorizontalWindow(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                             const BlurWeights& weights, Pixel pixel) {
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* row = in.pixels + y * in.stride;
    uint8_t* to = out.pixels + y * out.stride;
    for (int64_t x = 0; x < w; ++x) {
      const int64_t lo = x - r > 0 ? x - r : 0, hi = x + r < w - 1 ? x + r : w - 1;
      pixel(row + lo * kBytesPerPixel, TapsOfWindow(weights, hi - lo + 1), to + x * kBytesPerPixel);
    }
  }
}

// The scalar weighted passes and the fast ones (all four channels, SSE2),
// which give the same bytes while every weight total is at most
// kLaneDividerMaxTotal (pixel_lanes.h).
void WeightedPassHorizontalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                     const BlurWeights& weights, ChannelRange channels);
void WeightedPassVerticalReference(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                   const BlurWeights& weights, ChannelRange channels);
void WeightedPassHorizontalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                                const BlurWeights& weights);
void WeightedPassVerticalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                              const BlurWeights& weights);

}  // namespace qv::effects
