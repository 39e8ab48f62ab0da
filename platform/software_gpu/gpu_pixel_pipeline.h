// The per-pixel work of the software 3D device, as pure functions: reading
// and writing texels of the device's formats, sampling a texture (point or
// linear, wrap, mirror, clamp or border addressing), the texture-stage
// cascade, pixel functions, and the blend with the render target.
//
// Colours are floats in [0, 1]. A stored 8-bit channel c reads as c / 255
// and a result x is stored as the nearest step, round(x · 255). Texture
// coordinates become texel positions in 1/256 of a texel, as graphics
// hardware takes them, and linear filtering weighs the four texels in
// integers, so that a texel centre sampled up to rounding of the
// coordinates gives exactly that texel.
#pragma once

#include <cstdint>

#include "platform/software_gpu/gpu_types.h"

namespace qv::platform::gpu {

struct ColorF {
  float r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const ColorF&, const ColorF&) = default;
};

// x held to [0, 1]; NaN and −0 become 0 (the same as SSE's min(max(x, 0), 1)).
inline float Saturate(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

ColorF UnpackArgb(uint32_t argb);
uint32_t PackArgb(const ColorF& c);  // clamps to [0, 1], rounds to nearest

// A texture's pixels as the pipeline reads them; `bits` null: no texture.
struct TextureView {
  const uint8_t* bits = nullptr;
  int32_t pitch = 0;
  uint32_t width = 0, height = 0;
  GpuFormat format = GpuFormat::kUnknown;
};

struct SamplerView {
  TextureView texture;
  TextureAddress address_u = TextureAddress::kWrap, address_v = TextureAddress::kWrap;
  TextureFilter mag_filter = TextureFilter::kPoint, min_filter = TextureFilter::kPoint;
};

// The texel at (x, y), which must lie inside the texture.
ColorF ReadTexel(const TextureView& texture, uint32_t x, uint32_t y);
// A pixel as stored in a target of `format` (X8R8G8B8 reads opaque).
ColorF ReadPixel(GpuFormat format, const uint8_t* pixel);
void WritePixel(GpuFormat format, uint8_t* pixel, const ColorF& c);
// The texture at (u, v) through the sampler's addressing and filter (the
// magnification filter; textures have one level and are drawn near 1:1).
// Without a texture: opaque black.
ColorF SampleTexture(const SamplerView& sampler, float u, float v);

// What a pixel function sees: the samplers (bound textures with their
// states) and the float constant registers c0 to c7.
inline constexpr uint32_t kShaderConstants = 8;
struct ShaderContext {
  const SamplerView* samplers = nullptr;  // kSamplers of them
  const float (*constants)[4] = nullptr;  // kShaderConstants of them
};

// A pixel shader of the device: a function of the first texture
// coordinate pair (t0) that returns the pixel's colour, and optionally the
// same for four pixels at once (the same numbers, faster).
struct PixelShader {
  const char* name = "";
  ColorF (*shade)(const ShaderContext& context, float u, float v) = nullptr;
  void (*shade4)(const ShaderContext& context, const float (&u)[4], const float (&v)[4], ColorF (&out)[4]) = nullptr;
};

// One texture stage, resolved for a draw.
struct StageSetup {
  TextureOp color_op = TextureOp::kDisable, alpha_op = TextureOp::kDisable;
  uint32_t color_arg1 = kArgTexture, color_arg2 = kArgCurrent;
  uint32_t alpha_arg1 = kArgTexture, alpha_arg2 = kArgCurrent;
  uint32_t texcoord_index = 0;
};

// Everything a draw's pixels depend on, gathered once per draw.
struct PipelineState {
  StageSetup stages[kTextureStages];
  SamplerView samplers[kSamplers];
  ColorF texture_factor;
  const PixelShader* shader = nullptr;
  float constants[kShaderConstants][4] = {};
  bool blend = false;
  BlendFactor src_blend = BlendFactor::kOne, dest_blend = BlendFactor::kZero;
  BlendOp blend_op = BlendOp::kAdd;
};

// How many stages of the cascade run: up to the first disabled one or the
// first that reads a texture none is bound for.
uint32_t ActiveStages(const PipelineState& state);
// The colour the stages (or the pixel shader) make for one pixel.
ColorF ShadePixel(const PipelineState& state, const ColorF& diffuse, const float (*tex)[2]);
// The source pixel combined with the target's pixel (or written as it is
// without blending), clamped to [0, 1].
ColorF BlendColors(const PipelineState& state, const ColorF& src, const ColorF& dst);

// An attribute across a triangle: at pixel (x, y) it is (a + by·y) + bx·x,
// evaluated in that order by every path.
struct Plane {
  float a = 0, bx = 0, by = 0;
  float Row(float y) const { return a + by * y; }
};
// The planes of a triangle's attributes; with `perspective` they hold the
// attributes times rhw, and `rhw` the rhw itself.
struct TrianglePlanes {
  bool perspective = false;
  uint32_t used_coords = 1;  // texture coordinate pairs the draw reads
  Plane rhw, color[4], tex[kTextureStages][2];
};

// One pixel of a triangle at (x, y), every step taken from the state as it
// is: the reference.
void ShadePixelAt(const PipelineState& state, const TrianglePlanes& planes, int64_t x, int64_t y, GpuFormat format,
                  uint8_t* pixel);
// Pixels x0..x1 (inclusive) of row y whose first pixel (x0) is at `pixel`,
// with the per-draw and per-row work done once; the same bytes as
// ShadePixelAt on each.
void ShadeSpan(const PipelineState& state, uint32_t active_stages, const TrianglePlanes& planes, int64_t x0,
               int64_t x1, int64_t y, GpuFormat format, uint8_t* pixel);

}  // namespace qv::platform::gpu
