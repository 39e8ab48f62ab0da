/*
 * Turns interpolated triangle attributes into stored pixels by two routes that must agree bit for
 * bit. The single-pixel route works out the active stages anew for each pixel. The span route
 * receives that count from its caller, computes the row bases once, lets the SSE2 lanes take what
 * they can and finishes in a scalar loop. A change to the arithmetic or its order in one route has
 * to be matched in the other.
 */
#include "platform/software_gpu/gpu_pixel_pipeline.h"

#include "platform/software_gpu/gpu_pixel_kernels.h"
#include "platform/software_gpu/gpu_pixel_lanes.h"

namespace qv::platform::gpu {

using namespace kernels;

namespace {

bool ReadsTexture(uint32_t arg) { return (arg & kArgSourceMask) == kArgTexture; }

// The colour side does not look for kDisable, because ActiveStages has already stopped at such a
// stage; alpha can be disabled on its own, and then its arguments do not count.
bool StageReadsTexture(const StageSetup& s) {
  const bool color = s.color_op == TextureOp::kBlendTextureAlpha || ReadsTexture(s.color_arg1) ||
                     (s.color_op != TextureOp::kSelectArg1 && ReadsTexture(s.color_arg2));
  const bool alpha = s.alpha_op != TextureOp::kDisable &&
                     (s.alpha_op == TextureOp::kBlendTextureAlpha || ReadsTexture(s.alpha_arg1) ||
                      (s.alpha_op != TextureOp::kSelectArg1 && ReadsTexture(s.alpha_arg2)));
  return color || alpha;
}

}  // namespace

ColorF UnpackArgb(uint32_t argb) { return FromArgb(argb); }

uint32_t PackArgb(const ColorF& c) {
  return ToSteps(c.a, 255.0f) << 24 | ToSteps(c.r, 255.0f) << 16 | ToSteps(c.g, 255.0f) << 8 | ToSteps(c.b, 255.0f);
}

ColorF ReadPixel(GpuFormat format, const uint8_t* pixel) { return FromArgb(LoadArgb(format, pixel)); }
void WritePixel(GpuFormat format, uint8_t* pixel, const ColorF& c) { Store(format, pixel, c); }

ColorF ReadTexel(const TextureView& t, uint32_t x, uint32_t y) {
  return FromArgb(Fetch(t, static_cast<int32_t>(x), static_cast<int32_t>(y)));
}

ColorF SampleTexture(const SamplerView& s, float u, float v) { return Sample(s, u, v); }

// Stage n is checked against sampler n. With three enabled stages that read their textures, and
// only samplers 0 and 2 bound, the count is 1 and stage 2 does not run.
uint32_t ActiveStages(const PipelineState& st) {
  uint32_t n = 0;
  while (n < kTextureStages && st.stages[n].color_op != TextureOp::kDisable &&
         !(st.samplers[n].texture.bits == nullptr && StageReadsTexture(st.stages[n]))) {
    ++n;
  }
  return n;
}

ColorF ShadePixel(const PipelineState& st, const ColorF& diffuse, const float (*tex)[2]) {
  return RunStages(st, ActiveStages(st), diffuse, tex);
}

ColorF BlendColors(const PipelineState& st, const ColorF& src, const ColorF& dst) { return Blend(st, src, dst); }

void ShadePixelAt(const PipelineState& st, const TrianglePlanes& planes, int64_t x, int64_t y, GpuFormat format,
                  uint8_t* pixel) {
  RowBases rows;
  RowBasesAt(planes, static_cast<float>(y), &rows);
  ColorF diffuse;
  float tex[kTextureStages][2] = {};
  InputsAt(planes, rows, static_cast<float>(x), &diffuse, tex);
  const ColorF src = ShadePixel(st, diffuse, tex);
  const ColorF dst = st.blend ? ReadPixel(format, pixel) : ColorF{};
  Store(format, pixel, BlendColors(st, src, dst));
}

void ShadeSpan(const PipelineState& st, uint32_t active_stages, const TrianglePlanes& planes, int64_t x0, int64_t x1,
               int64_t y, GpuFormat format, uint8_t* pixel) {
  RowBases rows;
  RowBasesAt(planes, static_cast<float>(y), &rows);
  const int64_t done = ShadeLanes(st, active_stages, planes, rows, x0, x1, format, pixel);
  const uint32_t bpp = BytesPerPixel(format);
  // ShadeLanes returns a position, not a count: with x0 = 10 and done = 18 the pointer moves 8
  // pixels on, and with done = x1 + 1 the loop below does nothing.
  pixel += (done - x0) * bpp;
  float tex[kTextureStages][2] = {};
  for (int64_t x = done; x <= x1; ++x, pixel += bpp) {
    ColorF diffuse;
    InputsAt(planes, rows, static_cast<float>(x), &diffuse, tex);
    const ColorF src = RunStages(st, active_stages, diffuse, tex);
    Store(format, pixel, Blend(st, src, st.blend ? FromArgb(LoadArgb(format, pixel)) : ColorF{}));
  }
}

}  // namespace qv::platform::gpu
