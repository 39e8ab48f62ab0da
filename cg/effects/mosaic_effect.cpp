// Mosaic (code 20): blocks of s x s pixels on a grid anchored at the
// rectangle's centre, each painted with its mean colour; every pixel keeps
// its own alpha.
#include <algorithm>
#include <cstring>

#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"

namespace qv {
namespace {

// The first grid line: the centre ⌊(last + 1) / 2⌋ stepped back by s while
// it stays at or after `first`.
int64_t GridAnchor(int64_t first, int64_t last, int64_t size) {
  const int64_t centre = (last + 1) / 2;
  return centre < first ? centre : first + (centre - first) % size;
}

// The block that starts at `start`: up to the anchor before it, then runs of
// `size`, the last cut at `last`.
int64_t BlockEnd(int64_t start, int64_t anchor, int64_t size, int64_t last) {
  if (start < anchor) return anchor - 1;
  return std::min(start + size - 1, last);
}

}  // namespace

void EffectMosaic(const EffectArgs& args) {
  effects::EffectArea area;
  effects::RectPixels in;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area) || !effects::ReadRectangle(args, area, in)) {
    return;
  }
  const int64_t size = std::max<int64_t>(args.p1, 1);
  // In rectangle coordinates; the anchors follow the source's own.
  const int64_t anchor_x = GridAnchor(area.left, area.left + area.width - 1, size) - area.left;
  const int64_t anchor_y = GridAnchor(area.top, area.top + area.height - 1, size) - area.top;
  for (int64_t y0 = 0; y0 < area.height;) {
    const int64_t y1 = BlockEnd(y0, anchor_y, size, area.height - 1);
    for (int64_t x0 = 0; x0 < area.width;) {
      const int64_t x1 = BlockEnd(x0, anchor_x, size, area.width - 1);
      // 64-bit sums: a block may be the whole picture.
      uint64_t sum[kColourBytes] = {};
      for (int64_t y = y0; y <= y1; ++y) {
        const uint8_t* pixel = in.Row(y) + x0 * kBytesPerPixel;
        for (int64_t x = x0; x <= x1; ++x, pixel += kBytesPerPixel)
          for (int c = 0; c < kColourBytes; ++c) sum[c] += pixel[c];
      }
      const uint64_t count = static_cast<uint64_t>((x1 - x0 + 1) * (y1 - y0 + 1));
      uint8_t mean[kColourBytes];
      for (int c = 0; c < kColourBytes; ++c) mean[c] = static_cast<uint8_t>(sum[c] / count);
      for (int64_t y = y0; y <= y1; ++y) {
        uint8_t* out = effects::RectRow(args.output, area, y) + x0 * kBytesPerPixel;
        const uint8_t* pixel = in.Row(y) + x0 * kBytesPerPixel;
        for (int64_t x = x0; x <= x1; ++x, out += kBytesPerPixel, pixel += kBytesPerPixel) {
          std::memcpy(out, mean, kColourBytes);
          out[kAlphaByte] = pixel[kAlphaByte];
        }
      }
      x0 = x1 + 1;
    }
    y0 = y1 + 1;
  }
}

}  // namespace qv
