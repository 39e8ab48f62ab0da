// The engine's software 3D device: the drawing device the GPU layer path
// uses, in place of a graphics card's. A GpuSystem (one per process, made by
// CreateGpuSystem) lists adapters, reports capabilities and makes devices; a
// GpuDevice owns surfaces and textures, keeps the render, texture-stage and
// sampler states, and draws pre-transformed triangles with textures and
// blending into its render target, in memory.
//
// Rules the callers rely on, as on a graphics card:
// - Pixel centres lie on integer coordinates: a pre-transformed quad from
//   (x − 0.5, y − 0.5) to (x + w − 0.5, y + h − 0.5) with u, v from 0 to 1
//   covers exactly w x h pixels and puts each texel's centre on a pixel's
//   centre, so it reproduces its texture exactly (also with linear
//   filtering). Coverage follows the top-left rule.
// - Default-pool resources are drawn with and into but never locked;
//   system-memory surfaces are locked, filled, and copied to the device
//   (UpdateSurface) or from a render target (GetRenderTargetData).
// - A lost device (see GpuFaults) draws, clears and copies nothing and says
//   so through TestCooperativeLevel until it is reset or re-created.
// - Every handle is checked: a dead or wrong one is refused with
//   kInvalidCall, never followed.
//
// A device is used from one thread at a time (the frame's thread).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/software_gpu/gpu_faults.h"
#include "platform/software_gpu/gpu_types.h"

namespace qv::platform::gpu {

struct PixelShader;  // gpu_pixel_pipeline.h
struct DeviceCore;   // the device's state, shared with its effects
class GpuDevice;

struct GpuSystemOptions {
  // The display mode of each adapter; empty: one adapter of 1920 x 1080.
  std::vector<DisplayMode> adapters;
  // Failures and capabilities a test controls; null: a fresh, unarmed set.
  std::shared_ptr<GpuFaults> faults;
};

class GpuSystem {
 public:
  explicit GpuSystem(GpuSystemOptions options);
  ~GpuSystem();

  uint32_t AdapterCount() const;
  GpuResult GetAdapterDisplayMode(uint32_t adapter, DisplayMode* mode);
  GpuResult GetDeviceCaps(uint32_t adapter, DeviceCaps* caps);
  // A device drawing off screen into a back buffer of the parameters'
  // size. `focus_window` is the window the device belongs to (kept only).
  // Refuses parameters the device cannot honour (sizes 0 or above
  // kMaxSurfaceSide, formats other than A8R8G8B8/X8R8G8B8, multisampling,
  // more than one back buffer, full screen) with kInvalidCall or
  // kNotAvailable.
  GpuResult CreateDevice(uint32_t adapter, uint64_t focus_window, VertexProcessing processing,
                         const PresentParameters& parameters, std::unique_ptr<GpuDevice>* device);

  GpuFaults& faults() { return *faults_; }
  const std::shared_ptr<GpuFaults>& shared_faults() const { return faults_; }

 private:
  std::vector<DisplayMode> adapters_;
  std::shared_ptr<GpuFaults> faults_;
};

// The process's 3D system; null when it cannot be made (an injected
// kCreateSystem failure).
std::unique_ptr<GpuSystem> CreateGpuSystem(GpuSystemOptions options = {});

class GpuDevice {
 public:
  GpuDevice(std::shared_ptr<GpuFaults> faults, const PresentParameters& parameters,
            VertexProcessing processing, uint64_t focus_window);
  ~GpuDevice();  // releases every resource; their handles die with it
  GpuDevice(const GpuDevice&) = delete;
  GpuDevice& operator=(const GpuDevice&) = delete;

  // ---- the device as a whole ----
  GpuResult GetDeviceCaps(DeviceCaps* caps);
  const PresentParameters& present_parameters() const;
  VertexProcessing vertex_processing() const;
  // kOk, kDeviceLost (cannot be reset yet) or kDeviceNotReset.
  GpuResult TestCooperativeLevel();
  // Brings a lost (resettable) or working device back with new parameters.
  // Every default-pool resource must have been released first (kInvalidCall
  // otherwise); states return to their defaults, the back buffer is new.
  GpuResult Reset(const PresentParameters& parameters);

  // ---- resources ----
  // `levels`: 0 or 1 (textures have one level). A render-target texture is
  // in the default pool.
  GpuResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, GpuUsage usage, GpuFormat format,
                          GpuPool pool, GpuTexture* texture);
  GpuResult CreateOffscreenPlainSurface(uint32_t width, uint32_t height, GpuFormat format, GpuPool pool,
                                        GpuSurface* surface);
  // The back buffer (a new reference; release it).
  GpuResult GetBackBuffer(GpuSurface* surface);
  // Level 0 of a texture as a surface (a new reference that keeps the
  // texture alive; release it).
  GpuResult GetSurfaceLevel(GpuTexture texture, uint32_t level, GpuSurface* surface);
  GpuResult GetSurfaceDesc(GpuSurface surface, SurfaceDesc* desc);
  GpuResult GetLevelDesc(GpuTexture texture, uint32_t level, SurfaceDesc* desc);
  // Reference counts, as the objects they stand for: a resource lives until
  // its last reference goes. Release returns the count left (0: freed), or
  // −1 for a dead handle.
  int32_t AddRef(GpuTexture texture);
  int32_t AddRef(GpuSurface surface);
  int32_t Release(GpuTexture texture);
  int32_t Release(GpuSurface surface);
  int32_t Release(GpuVertexDeclaration declaration);
  // Live resources of the default pool (a reset needs 0).
  uint32_t DefaultPoolResourceCount() const;

  // System-memory surfaces only; `rect` null locks the whole surface. One
  // lock at a time per surface.
  GpuResult LockRect(GpuSurface surface, LockedRect* locked, const GpuRect* rect = nullptr);
  GpuResult UnlockRect(GpuSurface surface);
  // System-memory `source` (whole, or `source_rect`) onto a default-pool
  // `destination` at `destination_point` (null: 0, 0); same format.
  GpuResult UpdateSurface(GpuSurface source, const GpuRect* source_rect, GpuSurface destination,
                          const GpuPoint* destination_point);
  // A render target into a system-memory surface of its size (a format of
  // its own converted).
  GpuResult GetRenderTargetData(GpuSurface render_target, GpuSurface destination);

  // ---- targets and states ----
  // Target 0 only; a render-target surface (the back buffer or a level of
  // a render-target texture). Resets the viewport to the whole target.
  GpuResult SetRenderTarget(uint32_t index, GpuSurface surface);
  GpuResult GetRenderTarget(uint32_t index, GpuSurface* surface);  // a new reference
  GpuResult SetViewport(const Viewport& viewport);
  GpuResult GetViewport(Viewport* viewport);
  GpuResult SetScissorRect(const GpuRect& rect);
  GpuResult SetRenderState(RenderState state, uint32_t value);
  GpuResult GetRenderState(RenderState state, uint32_t* value);
  GpuResult SetTextureStageState(uint32_t stage, TextureStageState state, uint32_t value);
  GpuResult GetTextureStageState(uint32_t stage, TextureStageState state, uint32_t* value);
  GpuResult SetSamplerState(uint32_t sampler, SamplerState state, uint32_t value);
  GpuResult GetSamplerState(uint32_t sampler, SamplerState state, uint32_t* value);
  // Binds a texture to a stage (and its sampler); a null texture unbinds.
  GpuResult SetTexture(uint32_t stage, GpuTexture texture);
  GpuTexture GetTexture(uint32_t stage) const;
  // Null returns to the fixed-function stages. The effect sets its passes'.
  GpuResult SetPixelShader(const PixelShader* shader);
  const PixelShader* GetPixelShader() const;
  GpuResult SetPixelShaderConstantF(uint32_t first_register, const float* values, uint32_t register_count);
  GpuResult SetTransform(TransformKind kind, const Matrix4& matrix);
  GpuResult GetTransform(TransformKind kind, Matrix4* matrix);

  GpuResult CreateVertexDeclaration(std::span<const VertexElement> elements, GpuVertexDeclaration* declaration);
  GpuResult SetVertexDeclaration(GpuVertexDeclaration declaration);

  // ---- drawing ----
  GpuResult BeginScene();
  GpuResult EndScene();
  // Fills the viewport (within the scissor rectangle when that test is on)
  // of the render target with `color` (0xAARRGGBB) when `flags` has
  // kClearTarget. Depth and stencil are accepted and have no buffer.
  GpuResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil);
  // Draws `primitive_count` triangles from vertices in memory laid out as
  // the vertex declaration says, `stride` bytes apart. Inside a scene only.
  GpuResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitive_count, const void* vertices, uint32_t stride);

  // ---- for the helper library, the effect and the tests ----
  const std::shared_ptr<DeviceCore>& core() const { return core_; }

 private:
  std::shared_ptr<DeviceCore> core_;
};

}  // namespace qv::platform::gpu
