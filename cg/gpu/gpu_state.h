// The GPU renderer's process-wide state: the 3D system and device with the
// objects the frame draws with, the texture upload's shared arguments and
// scratch, and the E-mote players on the device. Part of the layer
// engine's state (CgState::gpu).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "cg/gpu/emote_entry_points.h"
#include "platform/software_gpu/gpu_device.h"
#include "platform/software_gpu/gpu_effect.h"

namespace qv {

struct CgRecord;
struct ObjectNode;

inline constexpr int kEmotePlayerSlots = 128;

// The E-mote binding and its players.
struct EmoteState {
  uint8_t enabled = 0;  // the wrapper is bound
  EmoteEntryPoints entries;
  EmoteObject shared = nullptr;  // one per device
  // The CGs that have a registered player; null for a free slot. Beside
  // each, the milliseconds the frame pacing gathered since it was advanced.
  std::array<CgRecord*, kEmotePlayerSlots> slots{};
  std::array<float, kEmotePlayerSlots> pending{};
};

// What one upload reads: the target's size, half-size and caps, the CG
// whose pixels are read and the CG whose tiles are made or filled.
struct LayerUploadArgs {
  int32_t width = 0, height = 0;
  float half_width = 0, half_height = 0;
  int32_t width_cap = 0, height_cap = 0;
  const CgRecord* source = nullptr;
  CgRecord* target = nullptr;
};

inline constexpr size_t kTileScratchInitialBytes = 4u << 20;

struct GpuRendererState {
  // What the 3D system is made with; tests choose adapters and arm
  // failures here before start-up.
  platform::gpu::GpuSystemOptions system_options;
  std::unique_ptr<platform::gpu::GpuSystem> system;
  std::unique_ptr<platform::gpu::GpuDevice> device;
  std::unique_ptr<platform::gpu::GpuEffect> effect;
  platform::gpu::EffectTechnique technique;
  platform::gpu::PresentParameters present;
  uint32_t adapter = 0;
  platform::gpu::GpuSurface back_buffer;
  platform::gpu::GpuSurface readback_surface;  // system memory, the main window's size
  platform::gpu::GpuTexture white_texture;
  platform::gpu::GpuTexture black_texture;
  platform::gpu::GpuTexture snapshot_texture;  // command 2's snapshot target
  platform::gpu::GpuVertexDeclaration declaration;
  // The snapshot left its texture as the render target since the last
  // frame; the target's surface is held here until the target changes.
  bool snapshot_is_target = false;
  platform::gpu::GpuSurface snapshot_surface;
  // The capability check runs once per process; its limits stay.
  bool caps_checked = false;
  int32_t max_texture_width = 256;
  int32_t max_texture_height = 256;

  LayerUploadArgs upload;
  std::vector<uint8_t> tile_scratch;

  EmoteState emote;
};

}  // namespace qv
