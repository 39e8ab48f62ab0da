// The one-dimensional passes the blurs are built from, over a w x h block
// of pixels read from one buffer and written to another (never the same).
// Each pass computes the channels [first, last) of every pixel and leaves
// the others of the output alone: colour only (B, G, R), all four, or the
// alpha alone.
//
// Windows never reach past the block: the window of position x is
// max(x − r, 0) .. min(x + r, w − 1) and a mean is taken over the pixels in
// it.
#pragma once

#include <cstdint>
#include <vector>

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

// Box means with running sums: the cost per pixel does not depend on r.
void BoxPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels);
void BoxPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, ChannelRange channels);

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
void WeightedPassHorizontal(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                            const BlurWeights& weights, ChannelRange channels);
void WeightedPassVertical(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r,
                          const BlurWeights& weights, ChannelRange channels);

}  // namespace qv::effects
