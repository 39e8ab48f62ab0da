#include "cg/gpu/gpu_handovers.h"

#include "cg/cg_record.h"
#include "cg/gpu/gpu_renderer.h"
#include "cg/gpu/layer_textures.h"
#include "core/engine.h"

namespace qv {

int CgEditGpuPaste(Engine& engine, ObjectNode* source, ObjectNode* destination) {
  PasteSprite(engine, source, destination);
  engine.cg->layers_changed.store(1);
  return 0;
}

int CgEditGpuSnapshot(Engine& engine, ObjectNode* source, ObjectNode* destination) {
  GetScreenShot(engine, source, destination);
  return 0;
}

}  // namespace qv
