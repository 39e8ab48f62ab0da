/*
 * Applies two per-pixel colour changes, a tone per channel and a saturation level, to a rectangle
 * of an image and leaves alpha as it was. Both entry points hand a row filter to one shared
 * walker, which does the coordinate arithmetic. Tone depends on a single byte, so it runs through
 * tables built once per call; saturation needs all three colours of a pixel together and is
 * computed pixel by pixel.
 */
#include "render/color_filters.h"

#include <algorithm>
#include <cstring>

#include "render/pixel_layout.h"

namespace qv {
namespace {

// For rows of a rectangle: calls filter(destination row, source row, pixel
// count). An empty or inverted rectangle does nothing.
template <class RowFilter>
void ForRectRows(uint8_t* destination, const uint8_t* source, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 int32_t source_width, int32_t destination_width, RowFilter filter) {
  if (x1 < x0 || y1 < y0) return;
  // Both corners are inclusive: x0 = 2, x1 = 5 gives 4 pixels, and equal corners give one.
  const int64_t count = int64_t{x1} - x0 + 1;
  for (int64_t y = y0; y <= y1; ++y) {
    const uint8_t* from = source + (y * source_width + x0) * kBytesPerPixel;
    // The source is addressed by the rectangle's own position, but the output starts at the
    // destination's first pixel.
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

}  // namespace

uint8_t ToneChannel(int c, int component) {
  // Moves c towards 255 by (component − 128)/128: c = 100 with component 192 gives 100 + (155·64
  // >> 7) = 177. Below 128 the same step goes towards 0, which component 0 reaches exactly.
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
      // The largest factor that keeps this channel within 255. One factor serves all three
      // channels, so they stay in proportion around the grey: 200, 100, 60 has grey 120, and m =
      // 128 would take 200 to 280, so the factor drops to 88 and the result is 255, 86, 18. The
      // divisor cannot be 0, since a channel equal to the grey never leaves the range.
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
  // Blue is in the lowest byte, then green and red; the top byte is ignored.
  const ToneTable blue = BuildToneTable(tone & 0xFF);
  const ToneTable green = BuildToneTable(tone >> 8 & 0xFF);
  const ToneTable red = BuildToneTable(tone >> 16 & 0xFF);
  ForRectRows(destination, source, x0, y0, x1, y1, source_width, destination_width,
              [&](uint8_t* to, const uint8_t* from, int64_t count) {
                for (int64_t i = 0; i < count * kBytesPerPixel; i += kBytesPerPixel) {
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
                for (int64_t i = 0; i < count * kBytesPerPixel; i += kBytesPerPixel) {
                  // The whole pixel is computed before it is written, so source and destination
                  // may be the same buffer with the same layout, as when saturation follows tone.
                  const std::array<uint8_t, kBytesPerPixel> out = SaturatePixel(from + i, level);
                  std::memcpy(to + i, out.data(), kBytesPerPixel);
                }
              });
}

}  // namespace qv
