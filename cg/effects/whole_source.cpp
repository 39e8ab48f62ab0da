/*
 * Compares the address ranges of source and output, then points the kernel at the source or at a
 * copy owned by the caller's WholeSource.
 */
#include "cg/effects/whole_source.h"

#include <cstring>
#include <new>

namespace qv::effects {

bool ReadWholeSource(const EffectArgs& args, const EffectArea& area, WholeSource& whole) {
  // Addresses are compared as integers because C++ leaves the order of pointers into unrelated
  // buffers unspecified.
  const auto address = [](const uint8_t* p) { return reinterpret_cast<uintptr_t>(p); };
  const int64_t source_bytes = area.source_stride * args.height;
  const uintptr_t source_end = address(args.source) + static_cast<uintptr_t>(source_bytes);
  const uintptr_t output_end = address(args.output) + static_cast<uintptr_t>(area.rect_stride * area.height);
  whole.stride = area.source_stride;
  // The ranges are half open, so an output starting exactly at source_end needs no copy.
  if (!(address(args.output) < source_end && address(args.source) < output_end)) {
    whole.pixels = args.source;
    return true;
  }
  try {
    whole.copy.assign(args.source, args.source + source_bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  whole.pixels = whole.copy.data();
  return true;
}

}  // namespace qv::effects
