// The GPU frame: the device checked (and reset when it asks for it or the
// display changed), the main window's tree drawn into the back buffer and
// read back into the capture layer; and command 2's snapshot, which draws
// one CG into the snapshot texture.
#include <algorithm>
#include <cstring>

#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "cg/gpu/gpu_renderer.h"
#include "core/engine.h"
#include "core/object_tree.h"

namespace qv {
namespace {

namespace gpu = platform::gpu;

// A device that asks for a reset again right after being made is not
// reset forever: the frame is drawn as it is.
constexpr int kMostResetsPerFrame = 4;

GpuRendererState& Gpu(Engine& engine) { return engine.cg->renderer; }

// The back buffer becomes the target again; the snapshot's surface is let go.
void TargetBackBuffer(GpuRendererState& state) {
  state.device->SetRenderTarget(0, state.back_buffer);
  if (state.snapshot_surface) state.device->Release(state.snapshot_surface);
  state.snapshot_surface = {};
  state.snapshot_is_target = false;
}

// The device check: false when a reset failed and the frame ends.
bool CheckDevice(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  for (int resets = 0; resets < kMostResetsPerFrame; ++resets) {
    const bool not_reset = state.device->TestCooperativeLevel() == gpu::GpuResult::kDeviceNotReset;
    const bool requested = engine.render.mode.device_reset_request.exchange(0) != 0;
    // A device lost for good draws nothing; the frame goes on regardless.
    if (!not_reset && !requested) return true;
    const bool emote = state.emote.enabled != 0;
    if (emote) ReleaseEmotePlayers(engine);
    if (ResetD3DDevice(engine) != 0) return false;
    if (emote) {
      EmoteResetTransforms(engine);
      engine.cg->layers_changed.store(1);
    }
  }
  return true;
}

void SetLayerSamplers(gpu::GpuDevice& device, gpu::TextureFilter mag, gpu::TextureFilter min, gpu::TextureFilter mip) {
  for (uint32_t sampler : {0u, 1u}) {
    device.SetSamplerState(sampler, gpu::SamplerState::kMagFilter, static_cast<uint32_t>(mag));
    device.SetSamplerState(sampler, gpu::SamplerState::kMinFilter, static_cast<uint32_t>(min));
    device.SetSamplerState(sampler, gpu::SamplerState::kMipFilter, static_cast<uint32_t>(mip));
  }
}

// The settings' filters: 0 point, 1 linear, 2 anisotropic; the mip filter
// also -1 none.
gpu::TextureFilter FilterOfSetting(int value) {
  switch (value) {
    case -1: return gpu::TextureFilter::kNone;
    case 0: return gpu::TextureFilter::kPoint;
    case 1: return gpu::TextureFilter::kLinear;
    default: return gpu::TextureFilter::kAnisotropic;
  }
}

}  // namespace

int RenderFrameD3D(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  const bool gpu_only = engine.render.mode.gpu_only.load() != 0;
  if (state.device == nullptr || (!gpu_only && engine.cg->capture_layer == nullptr)) return 0;
  if (!CheckDevice(engine)) return 0;
  gpu::GpuDevice& device = *state.device;
  // Drawing alone, the GPU keeps the target it has: the back buffer, or
  // the snapshot texture that command 2 left.
  if (!gpu_only) TargetBackBuffer(state);
  ClearRenderTarget(engine);
  device.BeginScene();
  if (!gpu_only && state.effect != nullptr) {
    state.effect->Begin(nullptr, 0);
    SetLayerSamplers(device, gpu::TextureFilter::kLinear, gpu::TextureFilter::kLinear, gpu::TextureFilter::kPoint);
  }
  DrawLayerTreeD3D(engine, engine.windows.windows[0].shown_group);
  if (!gpu_only) EndEffect(engine);
  device.EndScene();
  if (gpu_only) {
    TargetBackBuffer(state);
    return 0;
  }
  CgRecord* capture = CgRecordOf(engine.cg->capture_layer);
  const WindowRecord& main = engine.windows.windows[0];
  // Only a capture layer of the main window's size is written.
  if (capture != nullptr && capture->width == main.width && capture->height == main.height &&
      HoldsPixelsOfItsSize(*capture)) {
    ReadBackRenderTarget(engine, state.back_buffer, capture->own_buffer.get(), capture->width, capture->height);
    // What the device drew is seen through its alpha.
    capture->has_transparency = 1;
    CgDropFilteredCopy(*capture);
  }
  return 0;
}

int ReadBackRenderTarget(Engine& engine, gpu::GpuSurface target, uint8_t* pixels, int32_t width, int32_t height) {
  GpuRendererState& state = Gpu(engine);
  if (state.device == nullptr || !target || !state.readback_surface || pixels == nullptr) return 0;
  gpu::GpuDevice& device = *state.device;
  if (!gpu::Succeeded(device.GetRenderTargetData(target, state.readback_surface))) return 0;
  gpu::SurfaceDesc desc;
  if (!gpu::Succeeded(device.GetSurfaceDesc(state.readback_surface, &desc))) return 0;
  gpu::LockedRect locked;
  if (!gpu::Succeeded(device.LockRect(state.readback_surface, &locked))) return 0;
  // Never more than the surface holds.
  const int32_t rows = std::min<int64_t>(height, desc.height);
  const size_t row_bytes = static_cast<size_t>(std::clamp<int64_t>(width, 0, desc.width)) * 4;
  for (int32_t row = 0; row < rows; ++row) {
    std::memcpy(pixels + static_cast<size_t>(row) * static_cast<size_t>(width) * 4,
                locked.bits + static_cast<ptrdiff_t>(row) * locked.pitch, row_bytes);
  }
  device.UnlockRect(state.readback_surface);
  return 0;
}

void ClearRenderTarget(Engine& engine) {
  if (gpu::GpuDevice* device = Gpu(engine).device.get()) device->Clear(gpu::kClearTarget | gpu::kClearZBuffer, 0, 1.0f, 0);
}

void EndEffect(Engine& engine) {
  if (gpu::GpuEffect* effect = Gpu(engine).effect.get()) effect->End();
}

int DrawSnapshotD3D(Engine& engine, ObjectNode* source) {
  GpuRendererState& state = Gpu(engine);
  if (state.device == nullptr || !state.back_buffer) return -1;
  gpu::GpuDevice& device = *state.device;
  gpu::GpuSurface surface;
  if (!gpu::Succeeded(device.GetSurfaceLevel(state.snapshot_texture, 0, &surface))) return -1;
  if (!gpu::Succeeded(device.SetRenderTarget(0, surface))) {
    device.Release(surface);
    return -1;
  }
  // The surface stays referenced while it is the target.
  if (state.snapshot_surface) device.Release(state.snapshot_surface);
  state.snapshot_surface = surface;
  state.snapshot_is_target = true;
  ClearRenderTarget(engine);
  device.BeginScene();
  if (state.effect != nullptr) state.effect->Begin(nullptr, 0);
  const EngineSettings& settings = engine.core.settings;
  SetLayerSamplers(device, FilterOfSetting(settings.texture_mag_filter), FilterOfSetting(settings.texture_min_filter),
                   FilterOfSetting(settings.texture_mip_filter));
  if (CgRecord* record = CgRecordOf(source)) DrawLayerD3D(engine, record, nullptr, nullptr, 1, record->blend_mode);
  EndEffect(engine);
  device.EndScene();
  return 0;
}

void ReadSnapshotD3D(Engine& engine, uint8_t* pixels, int32_t width, int32_t height) {
  GpuRendererState& state = Gpu(engine);
  if (state.device == nullptr || !state.snapshot_surface) return;
  ReadBackRenderTarget(engine, state.snapshot_surface, pixels, width, height);
}

int GetScreenShot(Engine& engine, ObjectNode* source, ObjectNode* destination) {
  GpuRendererState& state = Gpu(engine);
  CgRecord* into = CgRecordOf(destination);
  if (state.device == nullptr || !state.back_buffer || into == nullptr) return 0;
  if (DrawSnapshotD3D(engine, source) != 0) return 0;
  const WindowRecord& main = engine.windows.windows[0];
  PixelBuffer buffer = CgAllocPixels(engine, main.width, main.height, nullptr);
  if (buffer == nullptr) return -1;
  CgSetPixels(*into, std::move(buffer), main.width, main.height);
  into->has_transparency = 1;
  InvalidateLayer(engine, destination);
  ReadSnapshotD3D(engine, into->own_buffer.get(), main.width, main.height);
  return 0;
}

}  // namespace qv
