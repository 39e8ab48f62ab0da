// The saturation filter on whole groups of pixels, written once over a set
// of lane operations (L) so that the SSE2 form (4 pixels a step) and the
// AVX2 form (8 pixels, compiled for AVX2 in its own file) are the same
// arithmetic. Each 32-bit lane holds one pixel; its channels are taken out
// into lanes of their own.
//
// Included only by the two files that instantiate it: everything here has
// internal linkage, so no instance compiled for AVX2 can stand in for
// another.
#pragma once

#include <cstdint>

namespace qv {
namespace {

// c + ⌊rise·factor/128⌋.
template <class L>
typename L::V MovedBy(typename L::V c, typename L::V rise, typename L::V factor) {
  return L::Add(c, L::ShiftRightSigned(L::Product(rise, factor), 7));
}

// Runs the saturation of `level` (0..256) over the whole groups of
// L::kPixels pixels of a row and returns how many pixels it did; the
// caller finishes the rest with SaturatePixel, whose bytes these are.
//
// Below 128 each channel moves toward the grey g by ⌊(g − c)·k/128⌋. From
// 128 on it moves away by ⌊(c − g)·factor/128⌋, the factor lowered per
// pixel to the largest that keeps every channel in 0..255. Where a channel
// above the grey would leave 0..255 the brightest one does, and its limit
// ⌊(255 − c)·128/(c − g)⌋ is the smallest of those channels' (both follow
// from c growing); likewise the darkest channel below the grey. So one
// quotient per pixel, of the smaller of two fractions, gives the factor.
template <class L>
int64_t SaturationGroupsOf(uint8_t* to, const uint8_t* from, int64_t count, int32_t level) {
  using V = typename L::V;
  constexpr int kNeutral = 128;
  const V zero = L::Set(0), full = L::Set(255), byte = L::Set(0xFF);
  const int32_t amount = level < kNeutral ? kNeutral - level : level - kNeutral;
  const V amount_lanes = L::Set(amount);
  // A fraction that never limits: 32640/1 is above every factor.
  const V no_limit = L::Set(255 * 128), one = L::Set(1);
  const int64_t whole = count / L::kPixels * L::kPixels;
  for (int64_t i = 0; i < whole; i += L::kPixels) {
    const V v = L::Load(from + i * 4);
    V c[3];
    for (int k = 0; k < 3; ++k) c[k] = L::And(L::ShiftRight(v, 8 * k), byte);
    const V grey = L::Third(L::Add(L::Add(c[0], c[1]), c[2]));
    if (level < kNeutral) {
      for (int k = 0; k < 3; ++k) c[k] = MovedBy<L>(c[k], L::Sub(grey, c[k]), amount_lanes);
    } else {
      const V brightest = L::Max(L::Max(c[0], c[1]), c[2]), darkest = L::Min(L::Min(c[0], c[1]), c[2]);
      const V above = L::Greater(MovedBy<L>(brightest, L::Sub(brightest, grey), amount_lanes), full);
      const V below = L::Greater(zero, MovedBy<L>(darkest, L::Sub(darkest, grey), amount_lanes));
      // The two fractions n/d (n ≤ 32640, d ≤ 255); the smaller is chosen
      // by cross products and divided through single floats, whose
      // rounding error (below 0.002) stays under the distance of a
      // non-integral quotient from the next integer (at least 1/255).
      const V n_above = L::Select(above, L::ShiftLeft(L::Sub(full, brightest), 7), no_limit);
      const V d_above = L::Select(above, L::Sub(brightest, grey), one);
      const V n_below = L::Select(below, L::ShiftLeft(darkest, 7), no_limit);
      const V d_below = L::Select(below, L::Sub(grey, darkest), one);
      const V take_above = L::Greater(L::Product(n_below, d_above), L::Product(n_above, d_below));
      const V limit = L::Quotient(L::Select(take_above, n_above, n_below), L::Select(take_above, d_above, d_below));
      const V factor = L::Min(limit, amount_lanes);
      // Every channel stays within 0..255 by the factor's choice.
      for (int k = 0; k < 3; ++k) c[k] = MovedBy<L>(c[k], L::Sub(c[k], grey), factor);
    }
    const V alpha = L::AndNot(L::Set(0x00FFFFFF), v);
    L::Store(to + i * 4, L::Or(L::Or(c[0], L::ShiftLeft(c[1], 8)), L::Or(L::ShiftLeft(c[2], 16), alpha)));
  }
  return whole;
}

}  // namespace
}  // namespace qv
