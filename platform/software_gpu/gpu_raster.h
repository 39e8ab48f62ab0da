// Rasterisation of pre-transformed triangles for the software 3D device.
//
// Vertex positions are snapped to 1/16 pixel; a pixel (x, y) is covered when
// its centre, the point (x, y) itself, lies inside the triangle, a centre on
// an edge belonging to the triangle only when that edge is a top or a left
// edge. Attributes are interpolated with perspective (through rhw) from
// planes set up once per triangle, the same plane evaluation for every path.
//
// DrawTriangleReference tests every pixel of the bounding box and shades it
// through the state as given; DrawTriangle walks exact spans row by row.
// Both give the same pixels, bit for bit (the tests hold them to it).
#pragma once

#include <cstdint>

#include "platform/software_gpu/gpu_pixel_pipeline.h"
#include "platform/software_gpu/gpu_types.h"

namespace qv::platform::gpu {

struct RasterVertex {
  float x = 0, y = 0, rhw = 1;
  ColorF diffuse;
  float tex[kTextureStages][2] = {};
};

struct RasterTarget {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  uint32_t width = 0, height = 0;
  GpuFormat format = GpuFormat::kA8R8G8B8;
  GpuRect clip;  // the viewport, within the scissor rectangle; inside the target
};

void DrawTriangle(const RasterTarget& target, const PipelineState& state, CullMode cull,
                  const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2);
void DrawTriangleReference(const RasterTarget& target, const PipelineState& state, CullMode cull,
                           const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2);

}  // namespace qv::platform::gpu
