#include "pixels/color_filters.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "pixels/color_filter_groups.h"
#include "pixels/pixel_layout.h"
#include "pixels/saturation_groups.h"
#include "pixels/simd_bytes.h"

namespace qv {
namespace {

// For rows of a rectangle: calls filter(destination row, source row, pixel
// count). An empty or inverted rectangle does nothing.
template <class RowFilter>
void ForRectRows(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 int32_t source_width, int32_t destination_width, RowFilter filter) {
  if (x1 < x0 || y1 < y0) return;
  const int64_t count = int64_t{x1} - x0 + 1;
  for (int64_t y = y0; y <= y1; ++y) {
    const uint8_t* from = source + (y * source_width + x0) * kBytesPerPixel;
    uint8_t* to = destination + (y - y0) * destination_width * kBytesPerPixel;
    filter(to, from, count);
  }
}

using ToneTable = std::array<uint8_t, 256>;

ToneTable BuildToneTable(int component) {
  ToneTable table;
  for (int c = 0; c < 256; ++c) table[c] = ToneChannel(c, component);
  return table;
}

// The grey of a pixel: ⌊(B + G + R)/3⌋ for every sum 0..765.
struct GreyTable {
  GreyTable() {
    for (int sum = 0; sum < 766; ++sum) grey[sum] = static_cast<uint8_t>(sum / 3);
  }
  std::array<uint8_t, 766> grey;
};
const GreyTable kGrey;

const bool kAvx2 = avx2::ColorFiltersAvailable();

// ---- Four pixels at a time (SSE2), the same bytes as the formulas ----------
// Each 32-bit lane holds one pixel; its channels are taken out into lanes of
// their own. Products stay within 16 bits signed, so the multiply-add of a
// lane's low word (the value) by a constant whose high word is 0 gives the
// 32-bit product.

inline __m128i Channel(__m128i pixels, int byte) {
  return _mm_and_si128(_mm_srli_epi32(pixels, 8 * byte), _mm_set1_epi32(0xFF));
}
// a·b for lanes a of −32768..32767 and b of 0..32767.
inline __m128i LaneProduct(__m128i a, __m128i b) { return _mm_madd_epi16(_mm_and_si128(a, _mm_set1_epi32(0xFFFF)), b); }
inline __m128i Alpha(__m128i pixels) { return _mm_andnot_si128(_mm_set1_epi32(0x00FFFFFF), pixels); }
// Bytes 0..255 in lanes back into B, G, R with the alpha of `pixels`.
inline __m128i JoinChannels(__m128i pixels, const __m128i (&c)[kColourBytes]) {
  return _mm_or_si128(_mm_or_si128(c[kBlueByte], _mm_slli_epi32(c[kGreenByte], 8)),
                      _mm_or_si128(_mm_slli_epi32(c[kRedByte], 16), Alpha(pixels)));
}

// Tone: c + ⌊(255 − c)·up/128⌋ − ⌊c·down/128⌋ per channel, where only one of
// up = max(T − 128, 0) and down = max(128 − T, 0) is not 0.
int64_t ToneGroups(uint8_t* to, const uint8_t* from, int64_t count, int32_t tone) {
  __m128i up[kColourBytes], down[kColourBytes];
  for (int i = 0; i < kColourBytes; ++i) {
    const int component = tone >> (8 * i) & 0xFF;
    up[i] = _mm_set1_epi32(std::max(component - 128, 0));
    down[i] = _mm_set1_epi32(std::max(128 - component, 0));
  }
  const __m128i full = _mm_set1_epi32(255);
  return simd::FourPixelGroups(to, from, count, [&](__m128i v) {
    __m128i c[kColourBytes];
    for (int i = 0; i < kColourBytes; ++i) {
      const __m128i value = Channel(v, i);
      const __m128i rise = _mm_srai_epi32(LaneProduct(_mm_sub_epi32(full, value), up[i]), 7);
      const __m128i fall = _mm_srai_epi32(LaneProduct(value, down[i]), 7);
      c[i] = _mm_sub_epi32(_mm_add_epi32(value, rise), fall);
    }
    return JoinChannels(v, c);
  });
}

// The lane operations of the saturation groups, SSE2: four pixels a step.
// Lanes hold values that fit 16 bits signed with a zero high word where a
// 16-bit instruction stands in for a 32-bit one.
struct Sse2Lanes {
  using V = __m128i;
  static constexpr int kPixels = 4;
  static V Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V Set(int32_t v) { return _mm_set1_epi32(v); }
  static V And(V a, V b) { return _mm_and_si128(a, b); }
  static V AndNot(V a, V b) { return _mm_andnot_si128(a, b); }
  static V Or(V a, V b) { return _mm_or_si128(a, b); }
  static V Add(V a, V b) { return _mm_add_epi32(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
  static V ShiftLeft(V a, int n) { return _mm_slli_epi32(a, n); }
  static V ShiftRight(V a, int n) { return _mm_srli_epi32(a, n); }
  static V ShiftRightSigned(V a, int n) { return _mm_srai_epi32(a, n); }
  static V Greater(V a, V b) { return _mm_cmpgt_epi32(a, b); }
  static V Select(V mask, V yes, V no) { return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no)); }
  static V Max(V a, V b) { return _mm_max_epi16(a, b); }  // lanes 0..32767
  static V Min(V a, V b) { return _mm_min_epi16(a, b); }
  // a·b for a of −32768..32767 and b of 0..32767.
  static V Product(V a, V b) { return LaneProduct(a, b); }
  // ⌊s/3⌋ = (s·43691) >> 17 for s < 98304.
  static V Third(V s) { return _mm_srli_epi32(_mm_mulhi_epu16(s, _mm_set1_epi32(0xAAAB)), 1); }
  static V Quotient(V n, V d) { return _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d))); }
};

}  // namespace

int64_t SaturationGroupsSse2(uint8_t* to, const uint8_t* from, int64_t count, int32_t level) {
  return SaturationGroupsOf<Sse2Lanes>(to, from, count, level);
}

uint8_t ToneChannel(int c, int component) {
  if (component > 128) return static_cast<uint8_t>(c + ((255 - c) * (component - 128) >> 7));
  if (component < 128) return static_cast<uint8_t>(c - (c * (128 - component) >> 7));
  return static_cast<uint8_t>(c);
}

std::array<uint8_t, kBytesPerPixel> SaturatePixel(const uint8_t* pixel, int32_t level) {
  const int64_t g = kGrey.grey[pixel[kBlueByte] + pixel[kGreenByte] + pixel[kRedByte]];
  std::array<uint8_t, kBytesPerPixel> out{};
  // Products in 64 bits and the bytes clamped: a level outside 0..256
  // (bad data) must neither overflow nor wrap a channel around.
  const auto byte = [](int64_t v) { return static_cast<uint8_t>(std::clamp<int64_t>(v, 0, 255)); };
  if (level < kNeutralSaturation) {
    const int64_t k = kNeutralSaturation - int64_t{level};
    for (int i = 0; i < kColourBytes; ++i) out[i] = byte(pixel[i] + ((g - pixel[i]) * k >> 7));
  } else {
    int64_t factor = int64_t{level} - kNeutralSaturation;
    const int64_t m = factor;
    for (int i = 0; i < kColourBytes; ++i) {
      const int64_t c = pixel[i];
      const int64_t v = c + ((c - g) * m >> 7);
      if (v > 255) factor = std::min(factor, (255 - c) * 128 / (c - g));
      if (v < 0) factor = std::min(factor, -c * 128 / (c - g));
    }
    for (int i = 0; i < kColourBytes; ++i) out[i] = byte(pixel[i] + ((pixel[i] - g) * factor >> 7));
  }
  out[kAlphaByte] = pixel[kAlphaByte];
  return out;
}

void ApplyColorTone(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    int32_t source_width, int32_t destination_width, int32_t tone) {
  const ToneTable blue = BuildToneTable(tone & 0xFF);
  const ToneTable green = BuildToneTable(tone >> 8 & 0xFF);
  const ToneTable red = BuildToneTable(tone >> 16 & 0xFF);
  ForRectRows(destination, source, x0, y0, x1, y1, source_width, destination_width,
              [&](uint8_t* to, const uint8_t* from, int64_t count) {
                for (int64_t i = ToneGroups(to, from, count, tone) * kBytesPerPixel; i < count * kBytesPerPixel;
                     i += kBytesPerPixel) {
                  to[i + kBlueByte] = blue[from[i + kBlueByte]];
                  to[i + kGreenByte] = green[from[i + kGreenByte]];
                  to[i + kRedByte] = red[from[i + kRedByte]];
                  to[i + kAlphaByte] = from[i + kAlphaByte];
                }
              });
}

void ApplySaturation(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                     int32_t source_width, int32_t destination_width, int32_t level) {
  ForRectRows(destination, source, x0, y0, x1, y1, source_width, destination_width,
              [&](uint8_t* to, const uint8_t* from, int64_t count) {
                // The four-pixel groups know the levels of 0..256; others
                // take the formula for every pixel.
                const bool groups = level >= 0 && level <= 2 * kNeutralSaturation;
                int64_t done = 0;
                if (groups)
                  done = kAvx2 ? avx2::SaturationGroups(to, from, count, level)
                               : SaturationGroupsSse2(to, from, count, level);
                for (int64_t i = done * kBytesPerPixel; i < count * kBytesPerPixel; i += kBytesPerPixel) {
                  const std::array<uint8_t, kBytesPerPixel> out = SaturatePixel(from + i, level);
                  std::memcpy(to + i, out.data(), kBytesPerPixel);
                }
              });
}

}  // namespace qv
