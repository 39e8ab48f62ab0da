// Command 2's two hand-overs to the GPU renderer (cg/cg_gpu_handover.h):
// the paste of a CG's pixels into another CG's textures, and the snapshot
// of a CG drawn alone by the device. The renderer fills the layer engine's
// entries while its device exists and empties them when it goes.
#pragma once

namespace qv {

struct Engine;

void PublishGpuHandovers(Engine& engine, bool device_ready);

}  // namespace qv
