// Four pixels at a time with SSE2, for the device's fast paths and the
// effect's pixel functions: each lane takes exactly the operations of the
// scalar code in gpu_pixel_pipeline.cpp (products and sums of floats in the
// same order, the same truncations), so the bytes come out the same.
#pragma once

#include <emmintrin.h>

#include "platform/software_gpu/gpu_pixel_pipeline.h"

namespace qv::platform::gpu {

struct Lanes {
  __m128 r, g, b, a;
};

static_assert(sizeof(ColorF) == 16, "a colour is four floats r, g, b, a, loaded as one vector");

// Saturate of four values.
inline __m128 Clamp01x4(__m128 x) { return _mm_min_ps(_mm_max_ps(x, _mm_setzero_ps()), _mm_set1_ps(1.0f)); }

// SampleTexture at four places.
Lanes SampleTexturex4(const SamplerView& sampler, __m128 u, __m128 v);

namespace kernels {
struct RowBases;
}
// The pixels x0.. of a span (row bases `rows`, first pixel at `pixel`)
// that a four-lane path can take, shaded and blended; returns the first
// pixel it left to the scalar loop (x1 + 1 when it took them all).
int64_t ShadeLanes(const PipelineState& state, uint32_t active_stages, const TrianglePlanes& planes,
                   const kernels::RowBases& rows, int64_t x0, int64_t x1, GpuFormat format, uint8_t* pixel);

inline __m128 Loadx4(const float (&v)[4]) { return _mm_loadu_ps(v); }

inline void StoreLanes(const Lanes& lanes, ColorF (&out)[4]) {
  alignas(16) float r[4], g[4], b[4], a[4];
  _mm_store_ps(r, lanes.r);
  _mm_store_ps(g, lanes.g);
  _mm_store_ps(b, lanes.b);
  _mm_store_ps(a, lanes.a);
  for (int k = 0; k < 4; ++k) out[k] = ColorF{r[k], g[k], b[k], a[k]};
}

}  // namespace qv::platform::gpu
