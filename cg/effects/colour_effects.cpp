// The per-pixel colour effects: each runs its row kernel over the
// rectangle; tone and saturation are the compositor's own filters.
#include <algorithm>

#include "cg/effects/colour_rows.h"
#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"
#include "render/color_filters.h"

namespace qv {

using effects::EffectArea;

void EffectBrightness(const EffectArgs& args) {
  effects::ForEachRectRow(args, [&](uint8_t* out, const uint8_t* in, int64_t count) {
    effects::BrightnessRow(out, in, count, args.p1);
  });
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

void EffectColorTone(const EffectArgs& args) {
  EffectArea area;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area)) return;
  ApplyColorTone(args.output, args.source, args.left, args.top, args.right, args.bottom, args.width, args.rect_width,
                 static_cast<int32_t>(args.p1 & 0xFFFFFF));
}

void EffectSaturation(const EffectArgs& args) {
  EffectArea area;
  if (args.output == nullptr || !effects::CheckEffectArea(args, area)) return;
  // Levels past 256 (unchecked callers) act as 256.
  const int32_t level = static_cast<int32_t>(std::min<uint32_t>(args.p1, 256));
  ApplySaturation(args.output, args.source, args.left, args.top, args.right, args.bottom, args.width, args.rect_width,
                  level);
}

}  // namespace qv
