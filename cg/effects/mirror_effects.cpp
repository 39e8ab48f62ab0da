// Mirror (left to right) and flip (upside down): whole pixels, alpha
// included, taken from the mirrored place of the whole CG.
#include <cstring>

#include "cg/effects/effect_area.h"
#include "cg/effects/whole_source.h"
#include "cg/pixel_effects.h"

namespace qv {

// Output (x, y) takes source (W - 1 - x, y): a rectangle shows the columns
// mirrored about the whole CG, which always lie inside it.
void EffectMirror(const EffectArgs& args) {
  effects::EffectArea area;
  effects::WholeSource in;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area) || !effects::ReadWholeSource(args, area, in)) {
    return;
  }
  const int64_t width = args.width;
  for (int64_t row = 0; row < area.height; ++row) {
    uint8_t* out = effects::RectRow(args.output, area, row);
    for (int64_t column = 0; column < area.width; ++column) {
      const int64_t x = area.left + column;
      std::memcpy(out + column * kBytesPerPixel, in.At(width - 1 - x, area.top + row),
                  kBytesPerPixel);
    }
  }
}

// Output (x, y) takes source (x, H - 1 - y). Over the CG's full height this
// turns it upside down; a shorter rectangle shows, like the mirror, the rows
// mirrored about the whole CG (never rows outside it).
void EffectFlip(const EffectArgs& args) {
  effects::EffectArea area;
  effects::WholeSource in;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area) || !effects::ReadWholeSource(args, area, in)) {
    return;
  }
  const int64_t height = args.height;
  for (int64_t row = 0; row < area.height; ++row) {
    const int64_t y = area.top + row;
    std::memcpy(effects::RectRow(args.output, area, row), in.At(area.left, height - 1 - y),
                static_cast<size_t>(area.rect_stride));
  }
}

}  // namespace qv
