#include "pixels/blend_rows.h"

#include <algorithm>
#include <cstring>

#include "pixels/blend_kernels.h"
#include "pixels/pixel_layout.h"

namespace qv {
namespace {

// Target rows taken together by job 100: about this many bytes of them,
// which stay in a core's second-level cache while every layer blends.
constexpr int64_t kChunkBytes = 160 * 1024;

// Byte offset of pixel (x, y) in a buffer `width` pixels wide.
inline int64_t PixelOffset(int64_t x, int64_t y, int32_t width) { return (x + y * width) * kBytesPerPixel; }

// A layer's kernel for its job: one of the two kinds, or neither for a
// mode without kernel.
struct LayerKernel {
  SpanKernel span = nullptr;
  MaskedSpanKernel masked = nullptr;
};

LayerKernel KernelFor(WorkerJobCode code, const BlendRowsParams& p) {
  switch (code) {
    case kWorkerJobBlendOpaque: return {OpaqueKernel(p.mode, p.opacity), nullptr};
    case kWorkerJobBlendSourceAlpha: return {SourceAlphaKernel(p.mode, p.opacity), nullptr};
    case kWorkerJobBlendMask: return {nullptr, MaskKernel(p.mode, p.opacity)};
    case kWorkerJobBlendMaskAndSourceAlpha: return {nullptr, MaskAndSourceAlphaKernel(p.mode)};
    default: return {};
  }
}

// Row r of the layer's clipped rectangle.
void BlendRow(const LayerKernel& kernel, const BlendRowsParams& p, int32_t r) {
  uint8_t* target = p.target + PixelOffset(p.destination_x, p.destination_y + r, p.target_width);
  const uint8_t* source = p.source + PixelOffset(p.source_x, p.source_y + r, p.source_width);
  const ptrdiff_t bytes = ptrdiff_t{p.width} * kBytesPerPixel;
  if (kernel.span != nullptr) {
    kernel.span(*p.inputs, target, source, p.opacity, bytes);
  } else if (kernel.masked != nullptr) {
    const uint8_t* mask = p.mask + PixelOffset(p.source_x, p.source_y + r, p.mask_width);
    kernel.masked(*p.inputs, target, source, mask, p.rule_progress, p.rule_softness, bytes);
  }
}

void RunBlendRows(const WorkerJob& job) { BlendRowsJob(job.code, job.blend, job.first_row, job.end_row); }

void RunBlendLayers(const WorkerJob& job) { BlendLayersJob(job.blend_layers, job.first_row, job.end_row); }

}  // namespace

void BlendRowsJob(WorkerJobCode code, const BlendRowsParams& params, int32_t first_row, int32_t end_row) {
  const LayerKernel kernel = KernelFor(code, params);
  for (int32_t r = first_row; r < end_row; ++r) BlendRow(kernel, params, r);
}

void BlendLayersJob(const BlendLayersParams& params, int32_t first_row, int32_t end_row) {
  const ClearRowsParams& clear = params.clear;
  if (params.count == 0 && clear.target == nullptr) return;
  // Several rows at a time: each layer then reads a long stretch of its
  // source in one go (the prefetchers follow it) while the target rows stay
  // in the cache. Every layer has the same target, the cleared one too.
  const int32_t target_width = params.count > 0 ? params.layers[0].rows.target_width : clear.width;
  const int64_t row_bytes = std::max<int64_t>(int64_t{target_width} * kBytesPerPixel, 1);
  const int64_t rows_per_chunk = std::max<int64_t>(kChunkBytes / row_bytes, 1);
  const int64_t end = params.first_target_row + end_row;
  for (int64_t chunk = params.first_target_row + first_row; chunk < end; chunk += rows_per_chunk) {
    const int64_t chunk_end = std::min(end, chunk + rows_per_chunk);
    if (clear.target != nullptr && clear.right > clear.left) {
      const auto bytes = static_cast<size_t>((clear.right - clear.left) * kBytesPerPixel);
      for (int64_t t = std::max(chunk, clear.top); t < std::min(chunk_end, clear.bottom); ++t)
        std::memset(clear.target + PixelOffset(clear.left, t, clear.width), 0, bytes);
    }
    for (int32_t i = 0; i < params.count; ++i) {
      const BlendLayerJob& layer = params.layers[i];
      const LayerKernel kernel = KernelFor(layer.code, layer.rows);
      const int64_t first = std::max(chunk, layer.rows.destination_y);
      const int64_t last = std::min(chunk_end, layer.rows.destination_y + layer.height);
      for (int64_t t = first; t < last; ++t) {
        BlendRow(kernel, layer.rows, static_cast<int32_t>(t - layer.rows.destination_y));
      }
    }
  }
}

void InstallBlendJobRoutines(WorkerJobRoutines& routines) {
  SetWorkerJobRoutine(routines, kWorkerJobBlendLayers, RunBlendLayers);
  for (WorkerJobCode code :
       {kWorkerJobBlendOpaque, kWorkerJobBlendMask, kWorkerJobBlendSourceAlpha, kWorkerJobBlendMaskAndSourceAlpha}) {
    SetWorkerJobRoutine(routines, code, RunBlendRows);
  }
}

}  // namespace qv
