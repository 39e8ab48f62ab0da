/*
 * Fills or empties the layer engine's three entries together: InitDirect3D publishes them as its
 * last step, and ReleaseDirect3D withdraws them before anything else.
 */
#include "cg/gpu/gpu_handovers.h"

#include "cg/cg_record.h"
#include "cg/gpu/gpu_renderer.h"
#include "cg/gpu/layer_textures.h"
#include "core/engine.h"

namespace qv {

void PublishGpuHandovers(Engine& engine, bool device_ready) {
  GpuHandovers& handovers = engine.cg->gpu;
  handovers.paste = device_ready ? PasteSprite : nullptr;
  handovers.draw_snapshot = device_ready ? DrawSnapshotD3D : nullptr;
  handovers.read_snapshot = device_ready ? ReadSnapshotD3D : nullptr;
}

}  // namespace qv
