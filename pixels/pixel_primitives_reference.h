// A plain scalar model of each primitive set, written byte by byte from the
// arithmetic of pixel_formulas.h. The engine's own routines must give exactly
// the same bytes; the tests hold them to it.
#pragma once

#include "pixels/pixel_primitives.h"

namespace qv {

const PixelPrimitiveTable& ReferencePixelPrimitives(PrimitiveSet set);

}  // namespace qv
