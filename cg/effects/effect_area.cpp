#include "cg/effects/effect_area.h"

#include <cstring>

namespace qv::effects {

bool SourceUsable(const EffectArgs& args) { return args.source != nullptr && args.width > 0 && args.height > 0; }

bool CheckEffectArea(const EffectArgs& args, EffectArea& area) {
  if (!SourceUsable(args)) return false;
  const int64_t left = args.left, top = args.top, right = args.right, bottom = args.bottom;
  if (left < 0 || top < 0 || right < left || bottom < top) return false;
  if (right >= args.width || bottom >= args.height) return false;
  if (args.rect_width != right - left + 1 || args.rect_height != bottom - top + 1) return false;
  area.left = left;
  area.top = top;
  area.width = right - left + 1;
  area.height = bottom - top + 1;
  area.source_stride = int64_t{args.width} * kBytesPerPixel;
  area.rect_stride = area.width * kBytesPerPixel;
  return true;
}

uint8_t* PrepareInPlaceTarget(const EffectArgs& args) {
  if (!SourceUsable(args)) return nullptr;
  if (args.output == nullptr) return args.source;
  const size_t bytes = static_cast<size_t>(args.width) * static_cast<size_t>(args.height) * kBytesPerPixel;
  if (args.output != args.source) std::memcpy(args.output, args.source, bytes);
  return args.output;
}

}  // namespace qv::effects
