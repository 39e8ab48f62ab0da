// The per-pixel colour effects: each runs its row kernel over the
// rectangle; tone and saturation are the compositor's own filters.
#include <algorithm>

#include "cg/effects/colour_rows.h"
#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"
#include "pixels/color_filters.h"

namespace qv {

using effects::EffectArea;

void EffectBrightness(const EffectArgs& args) {
  effects::ForEachRectRow(
      args, [&](uint8_t* out, const uint8_t* in, int64_t count) { effects::BrightnessRow(out, in, count, args.p1); });
}

void EffectNegative(const EffectArgs& args) { effects::ForEachRectRow(args, effects::NegativeRow); }

void EffectSepia(const EffectArgs& args) { effects::ForEachRectRow(args, effects::SepiaRow); }

void EffectThreshold(const EffectArgs& args) {
  EffectArea area;
  uint8_t* target = effects::PrepareInPlaceTarget(args);
  if (target == nullptr || !effects::CheckEffectArea(args, area)) return;
  for (int64_t row = 0; row < area.height; ++row) {
    uint8_t* pixels = target + (area.top + row) * area.source_stride + area.left * kBytesPerPixel;
    effects::ThresholdRow(pixels, pixels, area.width, args.p1);
  }
}

// The compositor's filters read the rectangle as the top-left corner of
// a block `in.stride` bytes wide.
template <class Filter>
void ThroughFilter(const EffectArgs& args, Filter filter) {
  EffectArea area;
  effects::RectPixels in;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area) || !effects::ReadRectangle(args, area, in))
    return;
  filter(in.first_row, static_cast<int32_t>(area.width - 1), static_cast<int32_t>(area.height - 1),
         static_cast<int32_t>(in.stride / kBytesPerPixel));
}

void EffectColorTone(const EffectArgs& args) {
  ThroughFilter(args, [&](const uint8_t* in, int32_t x1, int32_t y1, int32_t in_width) {
    ApplyColorTone(args.output, in, 0, 0, x1, y1, in_width, args.rect_width, static_cast<int32_t>(args.p1 & 0xFFFFFF));
  });
}

void EffectSaturation(const EffectArgs& args) {
  // Levels past 256 (unchecked callers) act as 256.
  const int32_t level = static_cast<int32_t>(std::min<uint32_t>(args.p1, 256));
  ThroughFilter(args, [&](const uint8_t* in, int32_t x1, int32_t y1, int32_t in_width) {
    ApplySaturation(args.output, in, 0, 0, x1, y1, in_width, args.rect_width, level);
  });
}

}  // namespace qv
