/*
 * Checks for a device and both CG records, then calls the renderer's entries. The snapshot
 * installs a new buffer in the destination only after the drawing, the window size check and the
 * allocation have succeeded, and fills it last.
 */
#include "cg/cg_gpu_handover.h"

#include <utility>

#include "cg/cg_record.h"
#include "core/engine.h"

namespace qv {

int CgGpuPaste(Engine& engine, ObjectNode* source, ObjectNode* destination) {
  engine.cg->layers_changed = 1;
  const GpuHandovers& gpu = engine.cg->gpu;
  const CgRecord* to = CgRecordOf(destination);
  if (!gpu.HasDevice() || CgRecordOf(source) == nullptr || to == nullptr) return -1;
  const PasteParameters parameters{to->width, to->height, static_cast<float>(to->centre_x),
                                   static_cast<float>(to->centre_y)};
  return gpu.paste(engine, parameters, source, destination) == 0 ? 0 : -1;
}

int CgGpuSnapshot(Engine& engine, ObjectNode* source, ObjectNode* destination) {
  const GpuHandovers& gpu = engine.cg->gpu;
  CgRecord* to = CgRecordOf(destination);
  if (!gpu.HasDevice() || CgRecordOf(source) == nullptr || to == nullptr) return 0;
  if (gpu.draw_snapshot(engine, source) != 0) return -1;
  const WindowRecord& window = engine.windows.windows[0];
  // A main window without a frame has nothing to read back.
  if (window.width < 1 || window.height < 1) return -1;
  PixelBuffer buffer = CgAllocPixels(engine, window.width, window.height, nullptr);
  if (buffer == nullptr) return -1;
  // The address is taken before the move, because buffer gives up its pixels there and
  // read_snapshot still has to write into them.
  uint8_t* pixels = buffer.get();
  CgSetPixels(*to, std::move(buffer), window.width, window.height);
  InvalidateLayer(engine, destination);
  gpu.read_snapshot(engine, pixels, window.width, window.height);
  // Unlike in CgGpuPaste, the early returns above do not reach this flag.
  engine.cg->layers_changed = 1;
  return 0;
}

}  // namespace qv
