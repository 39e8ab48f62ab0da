// The quads of a textured CG's tiles: where each tile lands in the target
// (position, scale, rotation about the CG's centre) and the texture
// coordinates with the sub-pixel correction of its edges. Pure, so the
// geometry is tested on its own.
#pragma once

#include <array>
#include <cstdint>

#include "platform/software_gpu/gpu_types.h"

namespace qv {

// A CG's placement in pixels, percent and degrees.
struct LayerPlacement {
  float x = 0, y = 0;
  float scale_x = 100, scale_y = 100;
  float centre_x = 0, centre_y = 0;
  std::array<float, 3> angles{};  // yaw, pitch, roll
};

using TileQuad = std::array<platform::gpu::QuadVertex, 4>;

// The quad of a tile tile_width x tile_height whose top-left corner lands at
// (left, top) in the target: vertices left-bottom, right-bottom, left-top,
// right-top (a strip of two triangles), rotated about the centre.
// `right` and `bottom` receive the unrotated far edges, where the next
// column and row start.
TileQuad BuildTileQuad(const LayerPlacement& placement, float left, float top, int32_t tile_width, int32_t tile_height,
                       uint32_t colour, float& right, float& bottom);

// The fraction of an edge coordinate in steps of 1/65536, divided by four
// texels of the tile's size: the texture coordinate's correction there.
float EdgeCorrection(float edge, int32_t tile_size);

}  // namespace qv
