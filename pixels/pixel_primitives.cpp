/*
 * Picks one of two routine sets from processor flags and settings, hands out its table, and clears
 * new heap blocks through a table's zero fill.
 */
#include "pixels/pixel_primitives.h"

#include <cstdlib>

#include "pixels/pixel_primitives_avx2.h"
#include "pixels/pixel_primitives_sse.h"

namespace qv {

PrimitiveSet ChoosePrimitiveSet(const CpuFeatureFlags& cpu, bool allow_sse, bool allow_sse2) {
  int level = 1;
  if (cpu.sse && allow_sse) level = 2;
  if (cpu.sse2 && allow_sse2) level = 3;
  return level >= 2 ? PrimitiveSet::kSse : PrimitiveSet::kMmx;
}

const PixelPrimitiveTable& PixelPrimitives(PrimitiveSet set) {
  // Initialised once, on the first call, even when threads race; later calls for either set reuse
  // the answer.
  static const bool with_avx2 = avx2::Available();
  return Sse2PixelPrimitives(set, with_avx2);
}

void* AllocZeroed(const PixelPrimitiveTable& primitives, size_t size) {
  // glibc's malloc aligns to 16 bytes on x86-64, as pixel buffers need.
  void* block = std::malloc(size);
  if (block != nullptr) primitives.zero_fill(static_cast<uint8_t*>(block), static_cast<ptrdiff_t>(size));
  return block;
}

}  // namespace qv
