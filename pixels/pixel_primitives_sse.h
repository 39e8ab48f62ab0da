// The engine's routines of both primitive sets, realised with SSE2
// instructions (every x86-64 processor has them), optionally with AVX2 in the
// source-alpha blends. They give byte for byte the results of the scalar
// reference of their set.
#pragma once

#include "pixels/pixel_primitives.h"

namespace qv {

// `with_avx2` only where avx2::Available() holds.
const PixelPrimitiveTable& Sse2PixelPrimitives(PrimitiveSet set, bool with_avx2);

}  // namespace qv
