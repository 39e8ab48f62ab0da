// The whole source as a kernel that reads beyond its rectangle (mirror,
// flip) sees it: the source itself, or a private copy when the output
// overlaps it, so that no pixel is read after it was overwritten.
#pragma once

#include <cstdint>
#include <vector>

#include "cg/effects/effect_area.h"
#include "cg/pixel_effects.h"

namespace qv::effects {

struct WholeSource {
  const uint8_t* pixels = nullptr;
  int64_t stride = 0;  // bytes per row
  std::vector<uint8_t> copy;

  const uint8_t* At(int64_t x, int64_t y) const { return pixels + y * stride + x * kBytesPerPixel; }
};

// False when the copy cannot be made.
bool ReadWholeSource(const EffectArgs& args, const EffectArea& area, WholeSource& whole);

}  // namespace qv::effects
