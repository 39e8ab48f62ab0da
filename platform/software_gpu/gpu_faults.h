// Failures a test injects into the software 3D device: any call can be made
// to fail with a chosen result, once or several times, after a number of
// calls that still succeed; the device can be lost (and later become
// resettable) as a real one is when the display changes under it; and the
// capabilities can be lowered. One GpuFaults is shared by a GpuSystem and
// every device it makes, so a test keeps it and arms it at any moment.
#pragma once

#include <array>
#include <cstdint>

#include "platform/software_gpu/gpu_types.h"

namespace qv::platform::gpu {

// The calls a failure can be injected into, by code.
enum class GpuCall : uint8_t {
  kCreateSystem,          // CreateGpuSystem returns null
  kGetAdapterDisplayMode,
  kCreateDevice,          // each attempt (one per vertex-processing kind) counts
  kGetDeviceCaps,
  kResetDevice,
  kGetBackBuffer,
  kCreateTexture,
  kCreateOffscreenSurface,
  kCreateVertexDeclaration,
  kCreateEffect,
  kGetSurfaceLevel,
  kLockRect,
  kUnlockRect,
  kUpdateSurface,
  kGetRenderTargetData,
  kLoadSurfaceFromSurface,
  kCreateTextureFromImage,
  kSetRenderTarget,
  kSetTexture,
  kSetRenderState,
  kSetTextureStageState,
  kSetSamplerState,
  kBeginScene,
  kEndScene,
  kClear,
  kDrawPrimitive,
  kBeginPass,
  kCount
};

struct GpuFaults {
  struct Armed {
    GpuResult result = GpuResult::kOk;
    uint32_t skip = 0;   // calls that still succeed first
    uint32_t count = 0;  // failing calls after them
  };
  std::array<Armed, static_cast<size_t>(GpuCall::kCount)> armed{};
  std::array<uint32_t, static_cast<size_t>(GpuCall::kCount)> calls{};  // every call, counted

  // Lost-device state: lost devices report kDeviceLost from
  // TestCooperativeLevel (and kDeviceNotReset once `resettable`); their
  // draws, clears and copies do nothing.
  bool lost = false;
  bool resettable = false;

  // Capabilities every device of the system reports.
  DeviceCaps caps{};

  // `call` fails with `result` `count` times, after `skip` successful calls.
  void Fail(GpuCall call, GpuResult result, uint32_t count = 1, uint32_t skip = 0) {
    armed[static_cast<size_t>(call)] = Armed{result, skip, count};
  }
  void LoseDevice(bool can_reset_now = false) { lost = true; resettable = can_reset_now; }
  void MakeResettable() { if (lost) resettable = true; }
  uint32_t Calls(GpuCall call) const { return calls[static_cast<size_t>(call)]; }

  // Counts the call; returns the armed failure, or kOk.
  GpuResult Take(GpuCall call) {
    const size_t i = static_cast<size_t>(call);
    ++calls[i];
    Armed& a = armed[i];
    if (a.count == 0) return GpuResult::kOk;
    if (a.skip > 0) { --a.skip; return GpuResult::kOk; }
    --a.count;
    return a.result;
  }
};

}  // namespace qv::platform::gpu
