#include "cg/effects/colour_rows.h"

#include <emmintrin.h>

#include <algorithm>

#include "pixels/pixel_layout.h"
#include "pixels/simd_bytes.h"

namespace qv::effects {
namespace {

// ---- The formulas, one pixel at a time --------------------------------------

// The change brightness makes, limited to what a byte can move: levels far
// outside 0..256 (unchecked callers) act as the nearest extreme.
int BrightnessDelta(uint32_t level) { return static_cast<int>(std::clamp<int64_t>(int64_t{level} - 128, -255, 255)); }

void BrightnessPixel(uint8_t* out, const uint8_t* in, int delta) {
  for (int i = 0; i < kColourBytes; ++i) out[i] = static_cast<uint8_t>(std::clamp(in[i] + delta, 0, 255));
  out[kAlphaByte] = in[kAlphaByte];
}

void NegativePixel(uint8_t* out, const uint8_t* in) {
  for (int i = 0; i < kColourBytes; ++i) out[i] = static_cast<uint8_t>(255 - in[i]);
  out[kAlphaByte] = in[kAlphaByte];
}

// The sepia offsets, on t = (117·B + 601·G + 306·R)·1024 (at most 267386880,
// so 32 bits suffice).
constexpr int32_t kSepiaBlueOffset = 46347025;
constexpr int32_t kSepiaGreenOffset = 287585;
constexpr int32_t kSepiaRedOffset = 18748416;
constexpr int kSepiaShift = 20;

void SepiaPixel(uint8_t* out, const uint8_t* in) {
  const int32_t t = (117 * in[kBlueByte] + 601 * in[kGreenByte] + 306 * in[kRedByte]) * 1024;
  // Division truncating toward zero, then the clamp: negative values give 0.
  const auto down = [](int32_t v) { return std::clamp<int32_t>(v / (1 << kSepiaShift), 0, 255); };
  out[kBlueByte] = static_cast<uint8_t>(down(t - kSepiaBlueOffset));
  out[kGreenByte] = static_cast<uint8_t>(down(t - kSepiaGreenOffset));
  out[kRedByte] = static_cast<uint8_t>(std::min(255, (t + kSepiaRedOffset) >> kSepiaShift));
  out[kAlphaByte] = in[kAlphaByte];
}

// 3·level in 64 bits: any level above 255 makes every pixel black.
int64_t ThresholdLimit(uint32_t level) { return int64_t{level} * 3; }

void ThresholdPixel(uint8_t* out, const uint8_t* in, int64_t limit) {
  const uint8_t v = in[kBlueByte] + in[kGreenByte] + in[kRedByte] < limit ? 0 : 255;
  out[kBlueByte] = out[kGreenByte] = out[kRedByte] = v;
  out[kAlphaByte] = in[kAlphaByte];
}

template <class Pixel>
void ScalarRow(uint8_t* out, const uint8_t* in, int64_t from, int64_t count, Pixel pixel) {
  for (int64_t i = from; i < count; ++i) pixel(out + i * kBytesPerPixel, in + i * kBytesPerPixel);
}

// ---- 16 bytes (four pixels) at a time ---------------------------------------

inline __m128i ColourMask() { return _mm_set1_epi32(0x00FFFFFF); }
inline __m128i LowByteOfLanes() { return _mm_set1_epi32(0xFF); }

}  // namespace

void BrightnessRowReference(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level) {
  const int delta = BrightnessDelta(level);
  ScalarRow(out, in, 0, count, [&](uint8_t* o, const uint8_t* p) { BrightnessPixel(o, p, delta); });
}

void BrightnessRow(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level) {
  const int delta = BrightnessDelta(level);
  // The saturating byte add or subtract, with 0 in the alpha byte.
  const __m128i amount = _mm_and_si128(_mm_set1_epi8(static_cast<char>(delta < 0 ? -delta : delta)), ColourMask());
  const int64_t done = delta < 0
                           ? simd::FourPixelGroups(out, in, count, [&](__m128i v) { return _mm_subs_epu8(v, amount); })
                           : simd::FourPixelGroups(out, in, count, [&](__m128i v) { return _mm_adds_epu8(v, amount); });
  ScalarRow(out, in, done, count, [&](uint8_t* o, const uint8_t* p) { BrightnessPixel(o, p, delta); });
}

void NegativeRowReference(uint8_t* out, const uint8_t* in, int64_t count) {
  ScalarRow(out, in, 0, count, NegativePixel);
}

void NegativeRow(uint8_t* out, const uint8_t* in, int64_t count) {
  const int64_t done = simd::FourPixelGroups(out, in, count, [](__m128i v) { return _mm_xor_si128(v, ColourMask()); });
  ScalarRow(out, in, done, count, NegativePixel);
}

void SepiaRowReference(uint8_t* out, const uint8_t* in, int64_t count) { ScalarRow(out, in, 0, count, SepiaPixel); }

void SepiaRow(uint8_t* out, const uint8_t* in, int64_t count) {
  // Per 32-bit lane: the even words are B and R, the odd words G and A, so
  // one multiply-add each gives 117·B + 306·R and 601·G.
  const __m128i even_weights = _mm_set1_epi32(117 | 306 << 16);
  const __m128i odd_weights = _mm_set1_epi32(601);
  const __m128i word_mask = _mm_set1_epi32(0x00FF00FF);
  const __m128i blue_offset = _mm_set1_epi32(kSepiaBlueOffset), green_offset = _mm_set1_epi32(kSepiaGreenOffset);
  const __m128i red_offset = _mm_set1_epi32(kSepiaRedOffset), byte_max = LowByteOfLanes();
  // max(0, v) >> 20 is the truncating division followed by the clamp at 0
  // (the results stay below 255 for blue and green).
  const auto down = [](__m128i v) { return _mm_srli_epi32(_mm_andnot_si128(_mm_srai_epi32(v, 31), v), kSepiaShift); };
  const int64_t done = simd::FourPixelGroups(out, in, count, [&](__m128i v) {
    const __m128i even = _mm_and_si128(v, word_mask), odd = _mm_and_si128(_mm_srli_epi32(v, 8), word_mask);
    const __m128i t =
        _mm_slli_epi32(_mm_add_epi32(_mm_madd_epi16(even, even_weights), _mm_madd_epi16(odd, odd_weights)), 10);
    const __m128i blue = down(_mm_sub_epi32(t, blue_offset));
    const __m128i green = down(_mm_sub_epi32(t, green_offset));
    // Red is at most 272: the 16-bit minimum of each lane's low word caps it.
    const __m128i red = _mm_min_epi16(_mm_srli_epi32(_mm_add_epi32(t, red_offset), kSepiaShift), byte_max);
    const __m128i alpha = _mm_andnot_si128(ColourMask(), v);
    return _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi32(green, 8)), _mm_or_si128(_mm_slli_epi32(red, 16), alpha));
  });
  ScalarRow(out, in, done, count, SepiaPixel);
}

void ThresholdRowReference(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level) {
  const int64_t limit = ThresholdLimit(level);
  ScalarRow(out, in, 0, count, [&](uint8_t* o, const uint8_t* p) { ThresholdPixel(o, p, limit); });
}

void ThresholdRow(uint8_t* out, const uint8_t* in, int64_t count, uint32_t level) {
  const int64_t limit = ThresholdLimit(level);
  // Sums run 0..765, so a limit past 766 acts as 766.
  const __m128i limit_lanes = _mm_set1_epi32(static_cast<int32_t>(std::min<int64_t>(limit, 766)));
  const __m128i byte = LowByteOfLanes();
  const int64_t done = simd::FourPixelGroups(out, in, count, [&](__m128i v) {
    const __m128i sum = _mm_add_epi32(_mm_add_epi32(_mm_and_si128(v, byte), _mm_and_si128(_mm_srli_epi32(v, 8), byte)),
                                      _mm_and_si128(_mm_srli_epi32(v, 16), byte));
    const __m128i white = _mm_andnot_si128(_mm_cmplt_epi32(sum, limit_lanes), ColourMask());
    return _mm_or_si128(white, _mm_andnot_si128(ColourMask(), v));
  });
  ScalarRow(out, in, done, count, [&](uint8_t* o, const uint8_t* p) { ThresholdPixel(o, p, limit); });
}

}  // namespace qv::effects
