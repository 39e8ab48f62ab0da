// The box passes four channels at a time: each pixel's running sums sit in
// the four 32-bit lanes of one register, and the means come from the
// reciprocal of the window's size, as in the scalar passes.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "cg/effects/blur_passes.h"
#include "cg/effects/pixel_lanes.h"
#include "pixels/pixel_layout.h"

namespace qv::effects {
namespace {

// One row's horizontal means; r at most w.
void BoxRow(const uint8_t* row, uint8_t* to, int64_t w, int64_t r) {
  __m128i sums = _mm_setzero_si128();
  int64_t lo = 0, hi = std::min(r, w - 1);
  for (int64_t k = 0; k <= hi; ++k) sums = _mm_add_epi32(sums, Widen(row + k * kBytesPerPixel));
  int64_t count = hi - lo + 1;
  LaneDivider divider = DividerFor(count);
  for (int64_t x = 0; x < w; ++x) {
    StorePixel(to + x * kBytesPerPixel, Divide(sums, divider));
    const int64_t previous = count;
    if (x + 1 + r < w) {
      hi = x + 1 + r;
      sums = _mm_add_epi32(sums, Widen(row + hi * kBytesPerPixel));
    }
    if (x - r >= 0) {
      sums = _mm_sub_epi32(sums, Widen(row + lo * kBytesPerPixel));
      lo = x - r + 1;
    }
    count = hi - lo + 1;
    if (count != previous) divider = DividerFor(count);
  }
}

// The bytes of a finished pixel that come from the source, and those that
// keep the means (pixels as 32-bit values, alpha in the high byte).
uint32_t FromSourceOf(Finish finish) { return finish == Finish::kSourceAlpha ? 0xFF000000u : 0; }
uint32_t KeptOf(Finish finish) {
  return finish == Finish::kSourceAlpha ? 0x00FFFFFFu : finish == Finish::kBlackColour ? 0xFF000000u : 0xFFFFFFFFu;
}

// The vertical running windows: four 32-bit sums per column, one per
// channel. Each step writes one output row from the sums and moves the
// windows on, in one walk over the columns: the row that enters is added
// and the row that leaves removed (an all-zero row where none does).
// `row(k)` gives row k when it enters, in order, and again when it leaves.
template <class RowOf>
void VerticalWindows(int64_t w, int64_t h, int64_t r, RowOf row, MutablePixelBlock out, PixelBlock source,
                     Finish finish) {
  std::vector<uint32_t> column_sums(static_cast<size_t>(w) * 4);
  const std::vector<uint8_t> none(static_cast<size_t>(w) * kBytesPerPixel);
  const auto sums = [&](int64_t x) { return reinterpret_cast<__m128i*>(column_sums.data() + x * 4); };
  int64_t lo = 0, hi = std::min(r, h - 1);
  for (int64_t k = 0; k <= hi; ++k) {
    const uint8_t* entering = row(k);
    for (int64_t x = 0; x < w; ++x)
      _mm_storeu_si128(sums(x), _mm_add_epi32(_mm_loadu_si128(sums(x)), Widen(entering + x * kBytesPerPixel)));
  }
  const uint32_t from_source = FromSourceOf(finish), kept = KeptOf(finish);
  for (int64_t y = 0; y < h; ++y) {
    const int64_t count = hi - lo + 1;
    const LaneDivider divider = DividerFor(count);
    const bool enters = y + 1 + r < h, leaves = y - r >= 0;
    const uint8_t* entering = enters ? row(y + 1 + r) : none.data();
    const uint8_t* leaving = leaves ? row(lo) : none.data();
    uint8_t* to = out.pixels + y * out.stride;
    const uint8_t* from = source.pixels + y * source.stride;
    for (int64_t x = 0; x < w; ++x) {
      const __m128i s = _mm_loadu_si128(sums(x));
      uint32_t own;
      std::memcpy(&own, from + x * kBytesPerPixel, sizeof own);
      // The means as bytes, then the finish's bytes of the source.
      const uint32_t pixel = (static_cast<uint32_t>(PixelBytes(Divide(s, divider))) & kept) | (own & from_source);
      std::memcpy(to + x * kBytesPerPixel, &pixel, sizeof pixel);
      const __m128i moved =
          _mm_sub_epi32(_mm_add_epi32(s, Widen(entering + x * kBytesPerPixel)), Widen(leaving + x * kBytesPerPixel));
      _mm_storeu_si128(sums(x), moved);
    }
    if (enters) hi = y + 1 + r;
    if (leaves) lo = y - r + 1;
  }
}

}  // namespace

void BoxPassHorizontalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r) {
  r = std::min(r, w);
  for (int64_t y = 0; y < h; ++y) BoxRow(in.pixels + y * in.stride, out.pixels + y * out.stride, w, r);
}

void BoxPassVerticalFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r) {
  VerticalWindows(
      w, h, std::min(r, h), [&](int64_t k) { return in.pixels + k * in.stride; }, out, in, Finish::kNone);
}

void BoxPassBothFast(PixelBlock in, MutablePixelBlock out, int64_t w, int64_t h, int64_t r, Finish finish) {
  const int64_t rh = std::min(r, w), rv = std::min(r, h);
  // Horizontal rows k live in slot k mod ring: a row enters at most 2r + 1
  // rows after the one that leaves just after it.
  const int64_t ring = std::min(h, 2 * rv + 2);
  std::vector<uint8_t> rows(static_cast<size_t>(ring * w) * kBytesPerPixel);
  const auto slot = [&](int64_t k) { return rows.data() + (k % ring) * w * kBytesPerPixel; };
  int64_t computed = 0;  // horizontal rows made so far
  VerticalWindows(
      w, h, rv,
      [&](int64_t k) -> const uint8_t* {
        for (; computed <= k; ++computed) BoxRow(in.pixels + computed * in.stride, slot(computed), w, rh);
        return slot(k);
      },
      out, in, finish);
}

}  // namespace qv::effects
