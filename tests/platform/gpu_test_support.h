// A small fixture for the software 3D device's tests: a device with a back
// buffer of a given size, the quad vertex declaration set, textures filled
// from pixel vectors through system memory, quads drawn the way the layer
// renderer draws them, and the render target read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/software_gpu/gpu_device.h"
#include "platform/software_gpu/gpu_raster.h"

namespace qv::platform::gpu::testing {

struct GpuBench {
  std::shared_ptr<GpuFaults> faults = std::make_shared<GpuFaults>();
  std::unique_ptr<GpuSystem> system;
  std::unique_ptr<GpuDevice> device;
  GpuVertexDeclaration declaration;
  uint32_t width = 0, height = 0;

  GpuBench(uint32_t w, uint32_t h) : width(w), height(h) {
    system = CreateGpuSystem(GpuSystemOptions{{}, faults});
    PresentParameters p;
    p.back_buffer_width = w;
    p.back_buffer_height = h;
    EXPECT_EQ(system->CreateDevice(0, 1, VertexProcessing::kHardware, p, &device), GpuResult::kOk);
    EXPECT_EQ(device->CreateVertexDeclaration(kQuadVertexElements, &declaration), GpuResult::kOk);
    EXPECT_EQ(device->SetVertexDeclaration(declaration), GpuResult::kOk);
    device->SetRenderState(RenderState::kCullMode, static_cast<uint32_t>(CullMode::kNone));
  }

  // Stage 0 passes one argument (kArgDiffuse, kArgTexture, ...) on as
  // colour and alpha.
  void SelectStage0(uint32_t arg) {
    device->SetTextureStageState(0, TextureStageState::kColorOp, static_cast<uint32_t>(TextureOp::kSelectArg1));
    device->SetTextureStageState(0, TextureStageState::kColorArg1, arg);
    device->SetTextureStageState(0, TextureStageState::kAlphaOp, static_cast<uint32_t>(TextureOp::kSelectArg1));
    device->SetTextureStageState(0, TextureStageState::kAlphaArg1, arg);
  }

  // A default-pool texture holding `pixels` (0xAARRGGBB, row-major), filled
  // through a system-memory surface and UpdateSurface.
  GpuTexture Texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& pixels,
                     GpuFormat format = GpuFormat::kA8R8G8B8) {
    GpuTexture t;
    EXPECT_EQ(device->CreateTexture(w, h, 1, GpuUsage::kRenderTarget, format, GpuPool::kDefault, &t), GpuResult::kOk);
    GpuSurface staging, level;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(w, h, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &staging),
              GpuResult::kOk);
    LockedRect locked;
    EXPECT_EQ(device->LockRect(staging, &locked), GpuResult::kOk);
    for (uint32_t y = 0; y < h; ++y) {
      std::memcpy(locked.bits + static_cast<size_t>(y) * locked.pitch, pixels.data() + static_cast<size_t>(y) * w,
                  w * 4);
    }
    EXPECT_EQ(device->UnlockRect(staging), GpuResult::kOk);
    EXPECT_EQ(device->GetSurfaceLevel(t, 0, &level), GpuResult::kOk);
    EXPECT_EQ(device->UpdateSurface(staging, nullptr, level, nullptr), GpuResult::kOk);
    device->Release(level);
    device->Release(staging);
    return t;
  }

  // The current render target's pixels (a render target of this device's
  // back-buffer size), read back through system memory.
  std::vector<uint32_t> ReadBack(GpuSurface target = {}) {
    bool own = false;
    if (!target) {
      EXPECT_EQ(device->GetRenderTarget(0, &target), GpuResult::kOk);
      own = true;
    }
    SurfaceDesc desc;
    EXPECT_EQ(device->GetSurfaceDesc(target, &desc), GpuResult::kOk);
    GpuSurface copy;
    EXPECT_EQ(device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, GpuPool::kSystemMemory, &copy),
              GpuResult::kOk);
    EXPECT_EQ(device->GetRenderTargetData(target, copy), GpuResult::kOk);
    LockedRect locked;
    EXPECT_EQ(device->LockRect(copy, &locked), GpuResult::kOk);
    std::vector<uint32_t> out(static_cast<size_t>(desc.width) * desc.height);
    for (uint32_t y = 0; y < desc.height; ++y) {
      std::memcpy(out.data() + static_cast<size_t>(y) * desc.width, locked.bits + static_cast<size_t>(y) * locked.pitch,
                  desc.width * 4);
    }
    device->UnlockRect(copy);
    device->Release(copy);
    if (own) device->Release(target);
    return out;
  }

  // The four vertices of a w x h quad whose top-left pixel is (x, y), as
  // the layer renderer lays them out (half-pixel offset, strip order
  // left-bottom, right-bottom, left-top, right-top).
  static void Quad(QuadVertex v[4], float x, float y, float w, float h, uint32_t color, float u0 = 0, float v0 = 0,
                   float u1 = 1, float v1 = 1) {
    const float l = x - 0.5f, t = y - 0.5f, r = l + w, b = t + h;
    const float pos[4][4] = {{l, b, u0, v1}, {r, b, u1, v1}, {l, t, u0, v0}, {r, t, u1, v0}};
    for (int i = 0; i < 4; ++i) {
      v[i] = QuadVertex{};
      v[i].x = pos[i][0];
      v[i].y = pos[i][1];
      v[i].rhw = 1.0f;
      v[i].diffuse = color;
      v[i].tex[0][0] = pos[i][2];
      v[i].tex[0][1] = pos[i][3];
    }
  }

  GpuResult DrawQuad(const QuadVertex v[4]) {
    EXPECT_EQ(device->BeginScene(), GpuResult::kOk);
    const GpuResult r = device->DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex));
    EXPECT_EQ(device->EndScene(), GpuResult::kOk);
    return r;
  }
};

// A quad (as GpuBench::Quad lays it out) drawn as its two triangles onto a
// copy of `background` (width x height) by the span walk and by the
// pixel-by-pixel reference: the two results.
struct TwoWays {
  std::vector<uint32_t> fast, reference;
};
inline TwoWays DrawQuadBothWays(const PipelineState& state, const QuadVertex (&q)[4], uint32_t width, uint32_t height,
                                const std::vector<uint32_t>& background, GpuFormat format = GpuFormat::kA8R8G8B8) {
  RasterVertex v[4];
  for (int i = 0; i < 4; ++i) {
    v[i].x = q[i].x;
    v[i].y = q[i].y;
    v[i].diffuse = UnpackArgb(q[i].diffuse);
    v[i].tex[0][0] = q[i].tex[0][0];
    v[i].tex[0][1] = q[i].tex[0][1];
  }
  TwoWays out{background, background};
  const GpuRect clip{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  const RasterTarget fast{reinterpret_cast<uint8_t*>(out.fast.data()), static_cast<int32_t>(width * 4), width, height,
                          format, clip};
  const RasterTarget reference{reinterpret_cast<uint8_t*>(out.reference.data()), static_cast<int32_t>(width * 4),
                               width, height, format, clip};
  DrawTriangle(fast, state, CullMode::kNone, v[0], v[1], v[2]);
  DrawTriangle(fast, state, CullMode::kNone, v[2], v[1], v[3]);
  DrawTriangleReference(reference, state, CullMode::kNone, v[0], v[1], v[2]);
  DrawTriangleReference(reference, state, CullMode::kNone, v[2], v[1], v[3]);
  return out;
}

}  // namespace qv::platform::gpu::testing
