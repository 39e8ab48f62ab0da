/*
 * Turns an effect call's integers into checked geometry and picks the buffers its kernel reads and
 * writes. CheckEffectArea must succeed before ReadRectangle, which trusts the area it is given.
 * In-place effects take their buffer from PrepareInPlaceTarget instead, which needs only a usable
 * source.
 */
#include "cg/effects/effect_area.h"

#include <cstring>
#include <new>

namespace qv::effects {

bool SourceUsable(const EffectArgs& args) { return args.source != nullptr && args.width > 0 && args.height > 0; }

bool CheckEffectArea(const EffectArgs& args, EffectArea& area) {
  if (!SourceUsable(args)) return false;
  const int64_t left = args.left, top = args.top, right = args.right, bottom = args.bottom;
  if (left < 0 || top < 0 || right < left || bottom < top) return false;
  if (right >= args.width || bottom >= args.height) return false;
  // Right and bottom are inclusive: left 2 and right 5 need rect_width 4.
  if (args.rect_width != right - left + 1 || args.rect_height != bottom - top + 1) return false;
  area.left = left;
  area.top = top;
  area.width = right - left + 1;
  area.height = bottom - top + 1;
  area.source_stride = int64_t{args.width} * kBytesPerPixel;
  area.rect_stride = area.width * kBytesPerPixel;
  return true;
}

bool ReadRectangle(const EffectArgs& args, const EffectArea& area, RectPixels& pixels) {
  const uint8_t* first = args.source + area.top * area.source_stride + area.left * kBytesPerPixel;
  const auto address = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); };
  const uintptr_t source_end = address(args.source) + static_cast<uintptr_t>(area.source_stride * args.height);
  const uintptr_t output_end = address(args.output) + static_cast<uintptr_t>(area.rect_stride * area.height);
  // Half-open ranges over the whole source, not just the rectangle: with a 48-byte source at 1000,
  // an output at 1048 is read directly, one at 1040 forces the copy.
  const bool overlap = address(args.output) < source_end && address(args.source) < output_end;
  if (!overlap) {
    pixels.first_row = first;
    pixels.stride = area.source_stride;
    return true;
  }
  try {
    pixels.copy.resize(static_cast<size_t>(area.rect_stride * area.height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int64_t row = 0; row < area.height; ++row)
    std::memcpy(pixels.copy.data() + row * area.rect_stride, first + row * area.source_stride,
                static_cast<size_t>(area.rect_stride));
  // Points into the struct's own vector, so `pixels` must outlive every read of its rows.
  pixels.first_row = pixels.copy.data();
  pixels.stride = area.rect_stride;
  return true;
}

// Copies before any rectangle check, so a rejected rectangle still leaves the full source in the
// output, which must hold width x height pixels.
uint8_t* PrepareInPlaceTarget(const EffectArgs& args) {
  if (!SourceUsable(args)) return nullptr;
  if (args.output == nullptr) return args.source;
  const size_t bytes = static_cast<size_t>(args.width) * static_cast<size_t>(args.height) * kBytesPerPixel;
  if (args.output != args.source) std::memcpy(args.output, args.source, bytes);
  return args.output;
}

}  // namespace qv::effects
