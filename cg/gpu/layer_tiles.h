// The texture fields of a CG record: the tile grid a textured CG was cut
// into, its textures on the 3D device, and the caps it was cut with.
#pragma once

#include <array>
#include <cstdint>

#include "cg/gpu/tile_layout.h"
#include "platform/software_gpu/gpu_types.h"

namespace qv {

struct LayerTiles {
  uint8_t columns = 0;  // tiles across
  uint8_t rows = 0;     // tiles down
  std::array<int32_t, kMaxTileRun> widths{};
  std::array<int32_t, kMaxTileRun> heights{};
  // Row-major: tile (x, y) is x + y * columns. An E-mote CG keeps its
  // render texture in entry 0.
  std::array<platform::gpu::GpuTexture, kLayerTextureSlots> textures{};
  // The caps of the last cut, kept for the upload after a device reset.
  int32_t width_cap = 0;
  int32_t height_cap = 0;
};

}  // namespace qv
