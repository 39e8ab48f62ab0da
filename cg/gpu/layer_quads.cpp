/*
 * Computes the corners and texture coordinates of one tile at a time, without the device or shared
 * state. A caller can walk a CG's grid by passing the far edges of one tile as the near edges of
 * the next, so neighbours share an exact border. Rotation comes last and about the CG's centre,
 * which keeps turned tiles joined.
 */
#include "cg/gpu/layer_quads.h"

#include <cmath>
#include <numbers>

#include "platform/software_gpu/gpu_helpers.h"

namespace qv {
namespace {

namespace gpu = platform::gpu;

constexpr float kFixedOne = 65536.0f;

float Radians(float degrees) { return degrees * std::numbers::pi_v<float> / 180.0f; }

void FillVertex(gpu::QuadVertex& vertex, float x, float y, float u, float v, uint32_t colour) {
  vertex = {};
  vertex.x = x;
  vertex.y = y;
  vertex.z = 0;
  vertex.rhw = 1.0f;
  vertex.diffuse = colour;
  vertex.tex[0][0] = u;
  vertex.tex[0][1] = v;
}

}  // namespace

// Both casts cut toward zero, so a negative edge gives a negative correction and a whole-number
// edge gives none. An edge of 10.5 on a tile 256 wide leaves 0.5, and 0.5 / 1024 is about 0.00049.
float EdgeCorrection(float edge, int32_t tile_size) {
  const auto fixed = static_cast<int64_t>(edge * kFixedOne);
  const auto whole = static_cast<int64_t>(edge);
  const float fraction = static_cast<float>(fixed - whole * static_cast<int64_t>(kFixedOne)) / kFixedOne;
  return fraction / (4.0f * static_cast<float>(tile_size));
}

TileQuad BuildTileQuad(const LayerPlacement& placement, float left, float top, int32_t tile_width, int32_t tile_height,
                       uint32_t colour, float& right, float& bottom) {
  // With left 10, width 256 and scale 150 the right edge is 10 + 384 = 394.
  right = left + static_cast<float>(tile_width) * placement.scale_x / 100.0f;
  bottom = top + static_cast<float>(tile_height) * placement.scale_y / 100.0f;
  const float u0 = 0.0f + EdgeCorrection(left, tile_width);
  const float u1 = 1.0f + EdgeCorrection(right, tile_width);
  const float v0 = 0.0f + EdgeCorrection(top, tile_height);
  const float v1 = 1.0f + EdgeCorrection(bottom, tile_height);
  TileQuad quad;
  FillVertex(quad[0], left, bottom, u0, v1, colour);
  FillVertex(quad[1], right, bottom, u1, v1, colour);
  FillVertex(quad[2], left, top, u0, v0, colour);
  FillVertex(quad[3], right, top, u1, v0, colour);
  // Unturned quads keep their exact edges.
  if (placement.angles[0] == 0 && placement.angles[1] == 0 && placement.angles[2] == 0) return quad;
  const gpu::Matrix4 rotation = gpu::MatrixRotationYawPitchRoll(
      Radians(placement.angles[0]), Radians(placement.angles[1]), Radians(placement.angles[2]));
  for (gpu::QuadVertex& vertex : quad) {
    // The matrix turns about the origin, so the centre is moved there first and added back
    // afterwards.
    const gpu::Vector3 moved{vertex.x - placement.centre_x, vertex.y - placement.centre_y, vertex.z};
    const gpu::Vector3 turned = gpu::TransformCoord(moved, rotation);
    vertex.x = turned.x + placement.centre_x;
    vertex.y = turned.y + placement.centre_y;
    vertex.z = turned.z;
  }
  return quad;
}

}  // namespace qv
