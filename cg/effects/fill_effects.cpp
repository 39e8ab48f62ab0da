// The in-place fills of a rectangle and the alpha ramp across whole rows;
// both decide whether the CG that receives them has transparency.
#include <cstring>

#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"

namespace qv {
namespace {

enum FillMode : int32_t { kFillOpaqueColour = 1, kFillAlpha = 2, kFillColourWithAlpha = 3 };

void StoreFlag(const EffectArgs& args, bool has_transparency) {
  if (args.receiver_has_transparency != nullptr) *args.receiver_has_transparency = has_transparency ? 1 : 0;
}

uint8_t* PixelAt(uint8_t* target, const effects::EffectArea& area, int64_t x, int64_t y) {
  return target + y * area.source_stride + x * kBytesPerPixel;
}

void FillPixels(uint8_t* target, const effects::EffectArea& area, uint32_t value) {
  uint8_t bytes[kBytesPerPixel];
  std::memcpy(bytes, &value, sizeof bytes);  // little-endian: B, G, R, A
  for (int64_t y = area.top; y < area.top + area.height; ++y)
    for (int64_t x = area.left; x < area.left + area.width; ++x)
      std::memcpy(PixelAt(target, area, x, y), bytes, sizeof bytes);
}

// The alpha the ramp leaves: alpha·factor/255 with factor 0..255.
uint8_t ScaledAlpha(uint8_t alpha, int64_t factor) { return static_cast<uint8_t>(alpha * factor / 255); }

// The ramp's factor (0..255, 255 keeps the alpha) for column x, with a the
// fully kept end and b the fully transparent end. Products of two column
// distances take up to 40 bits, hence 64-bit arithmetic.
int64_t RampFactor(int64_t x, int64_t a, int64_t b) {
  if (a < b) {
    if (x < a) return 255;
    if (x > b) return 0;
    return 255 - (x - a) * 255 / (b - a);
  }
  if (a > b) {
    if (x < b) return 0;
    if (x > a) return 255;
    return (x - b) * 255 / (a - b);
  }
  return x > a ? 0 : 255;
}

}  // namespace

void EffectFill(const EffectArgs& args) {
  uint8_t* target = effects::PrepareInPlaceTarget(args);
  effects::EffectArea area;
  if (target == nullptr || !effects::CheckEffectArea(args, area)) return;
  const bool whole_source = area.width == args.width && area.height == args.height;
  switch (args.mode) {
    case kFillOpaqueColour:
      FillPixels(target, area, 0xFF000000u | (args.p1 & 0xFFFFFFu));
      break;
    case kFillAlpha: {
      const uint8_t alpha = static_cast<uint8_t>(args.p1 & 0xFF);
      for (int64_t y = area.top; y < area.top + area.height; ++y)
        for (int64_t x = area.left; x < area.left + area.width; ++x) PixelAt(target, area, x, y)[kAlphaByte] = alpha;
      StoreFlag(args, !(alpha == 255 && whole_source));
      break;
    }
    case kFillColourWithAlpha:
      FillPixels(target, area, args.p1);
      StoreFlag(args, !((args.p1 >> 24) == 255 && whole_source));
      break;
    default:
      break;  // no other fill exists
  }
}

void EffectAlphaGradient(const EffectArgs& args) {
  uint8_t* target = effects::PrepareInPlaceTarget(args);
  effects::EffectArea area;
  if (target == nullptr || !effects::CheckEffectArea(args, area)) return;
  // Columns are signed: a ramp may start or end outside the CG.
  const int64_t a = static_cast<int32_t>(args.p1), b = static_cast<int32_t>(args.p2);
  for (int64_t x = 0; x < args.width; ++x) {
    const int64_t factor = RampFactor(x, a, b);
    if (factor == 255) continue;
    for (int64_t y = area.top; y < area.top + area.height; ++y) {
      uint8_t* pixel = PixelAt(target, area, x, y);
      pixel[kAlphaByte] = ScaledAlpha(pixel[kAlphaByte], factor);
    }
  }
  StoreFlag(args, true);
}

}  // namespace qv
