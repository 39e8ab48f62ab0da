/*
 * Fills the render state in two separate steps: processor features with matching primitives, then
 * lookup tables, which are installed only once built.
 */
#include "pixels/render_state.h"

namespace qv {

void InitPixelPrimitives(RenderState& state, const CpuFeatureFlags& cpu, bool allow_sse, bool allow_sse2) {
  state.cpu = cpu;
  state.primitive_set = ChoosePrimitiveSet(cpu, allow_sse, allow_sse2);
  state.primitives = PixelPrimitives(state.primitive_set);
}

void InitBlendTables(RenderState& state) {
  auto tables = std::make_unique<BlendTables>();
  BuildBlendTables(*tables);
  state.blend_tables = std::move(tables);
}

}  // namespace qv
