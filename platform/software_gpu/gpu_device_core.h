// The inside of a GpuDevice, shared with the helper library and the effect
// (which must see pixels and states directly): the resource tables, the
// states and the scene. Not for the engine: it talks to GpuDevice.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/software_gpu/gpu_faults.h"
#include "platform/software_gpu/gpu_pixel_pipeline.h"
#include "platform/software_gpu/gpu_types.h"

namespace qv::platform::gpu {

// The pixels of one surface or texture level; rows start 16-byte aligned.
struct PixelStore {
  uint32_t width = 0, height = 0;
  GpuFormat format = GpuFormat::kUnknown;
  int32_t pitch = 0;
  std::vector<uint8_t> bytes;
  uint8_t* Row(uint32_t y) { return bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(pitch); }
};
// Null when the size or format cannot be held (or memory runs out).
std::shared_ptr<PixelStore> MakePixelStore(uint32_t width, uint32_t height, GpuFormat format);

struct TextureObject {
  int32_t refs = 1;
  GpuPool pool = GpuPool::kDefault;
  GpuUsage usage = GpuUsage::kNone;
  std::shared_ptr<PixelStore> pixels;
  uint32_t level_surface = 0;  // the surface of level 0 while one exists
};

enum class SurfaceKind : uint8_t { kPlain, kTextureLevel, kBackBuffer };

struct SurfaceObject {
  int32_t refs = 1;
  SurfaceKind kind = SurfaceKind::kPlain;
  GpuPool pool = GpuPool::kDefault;
  GpuUsage usage = GpuUsage::kNone;
  uint32_t texture = 0;  // kTextureLevel: the texture it keeps alive
  bool locked = false;
  std::shared_ptr<PixelStore> pixels;
};

struct DeviceCore {
  std::shared_ptr<GpuFaults> faults;
  PresentParameters parameters;
  VertexProcessing processing = VertexProcessing::kSoftware;
  uint64_t focus_window = 0;

  // A handle no device of the process has given out: a stale handle of a
  // device released and made again never names a resource of the new one.
  static uint32_t NewId();
  std::unordered_map<uint32_t, TextureObject> textures;
  std::unordered_map<uint32_t, SurfaceObject> surfaces;
  std::unordered_map<uint32_t, std::vector<VertexElement>> declarations;
  uint32_t back_buffer = 0;  // the device's own reference; callers add theirs

  // States.
  uint32_t render_target = 0;  // surface id
  Viewport viewport;
  GpuRect scissor;
  uint32_t render_states[static_cast<size_t>(RenderState::kCount)] = {};
  uint32_t stage_states[kTextureStages][static_cast<size_t>(TextureStageState::kCount)] = {};
  uint32_t sampler_states[kSamplers][static_cast<size_t>(SamplerState::kCount)] = {};
  uint32_t bound_textures[kSamplers] = {};
  const PixelShader* pixel_shader = nullptr;
  float shader_constants[kShaderConstants][4] = {};
  Matrix4 transforms[static_cast<size_t>(TransformKind::kCount)];
  uint32_t declaration = 0;
  bool in_scene = false;

  bool lost() const { return faults->lost; }
  TextureObject* FindTexture(uint32_t id);
  SurfaceObject* FindSurface(uint32_t id);
  // Every state to its default, target 0 the back buffer.
  void ResetStates();
  // Gathers the states of a draw.
  void BuildPipeline(PipelineState* state);
  // A default-pool resource or texture is going: nothing may point at it.
  void Unbind(uint32_t texture_id, uint32_t surface_id);
  int32_t ReleaseTexture(uint32_t id);
  int32_t ReleaseSurface(uint32_t id);
};

}  // namespace qv::platform::gpu
