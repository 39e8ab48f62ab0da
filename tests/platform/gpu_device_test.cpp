// The software 3D device as a whole: creation and its refusals, injected
// failures, the lost device and its reset, resources and their handles,
// surface copies and render-target read-back, and bad calls refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/platform/gpu_test_support.h"

namespace qv::platform::gpu {
namespace {

using testing::GpuBench;

// Sets the size alone and leaves the other fields at their defaults, which creation must accept.
// Tests that want a refusal change one field of the result.
PresentParameters Parameters(uint32_t w, uint32_t h) {
  PresentParameters p;
  p.back_buffer_width = w;
  p.back_buffer_height = h;
  return p;
}

// Every case starts from valid 640 x 480 parameters and changes at most one field, so a refusal
// can be traced to that field. Values that make no sense are kInvalidCall; multisampling and full
// screen, which are valid wishes the software device does not serve, are kNotAvailable.
TEST(GpuDeviceTest, CreationRefusesParametersItCannotHonour) {
  struct Case {
    const char* name;
    void (*change)(PresentParameters&);
    GpuResult want;
  } cases[] = {
      {"the layer renderer's", [](PresentParameters&) {}, GpuResult::kOk},
      {"X8R8G8B8", [](PresentParameters& p) { p.back_buffer_format = GpuFormat::kX8R8G8B8; }, GpuResult::kOk},
      {"zero width", [](PresentParameters& p) { p.back_buffer_width = 0; }, GpuResult::kInvalidCall},
      {"too high", [](PresentParameters& p) { p.back_buffer_height = kMaxSurfaceSide + 1; }, GpuResult::kInvalidCall},
      {"16-bit back buffer", [](PresentParameters& p) { p.back_buffer_format = GpuFormat::kA4R4G4B4; },
       GpuResult::kInvalidCall},
      {"unknown format", [](PresentParameters& p) { p.back_buffer_format = static_cast<GpuFormat>(77); },
       GpuResult::kInvalidCall},
      {"two back buffers", [](PresentParameters& p) { p.back_buffer_count = 2; }, GpuResult::kInvalidCall},
      {"multisampling", [](PresentParameters& p) { p.multisample = 4; }, GpuResult::kNotAvailable},
      {"full screen", [](PresentParameters& p) { p.windowed = false; }, GpuResult::kNotAvailable},
  };
  auto system = CreateGpuSystem();
  ASSERT_TRUE(system);
  for (const Case& c : cases) {
    PresentParameters p = Parameters(640, 480);
    c.change(p);
    // A new empty pointer for each case, so that the null check below shows what this call did and
    // not what an earlier one left.
    std::unique_ptr<GpuDevice> device;
    EXPECT_EQ(system->CreateDevice(0, 1, VertexProcessing::kHardware, p, &device), c.want) << c.name;
    EXPECT_EQ(device != nullptr, c.want == GpuResult::kOk) << c.name;
  }
  std::unique_ptr<GpuDevice> device;
  // The parameters are good and adapter 0 worked above, so the refusal is for the adapter number.
  EXPECT_EQ(system->CreateDevice(1, 1, VertexProcessing::kHardware, Parameters(8, 8), &device),
            GpuResult::kInvalidCall);  // no such adapter
}

// Failures armed in GpuFaults reach the caller where a start-up would meet
// them: no system, no display mode, no device of a kind, a lowered
// capability.
TEST(GpuDeviceTest, InjectedStartUpFailures) {
  // The faults object is shared with the system and its devices, so failures can be armed and
  // capabilities lowered after they are made.
  auto faults = std::make_shared<GpuFaults>();
  faults->Fail(GpuCall::kCreateSystem, GpuResult::kNotAvailable);
  EXPECT_EQ(CreateGpuSystem(GpuSystemOptions{{}, faults}), nullptr);
  auto system = CreateGpuSystem(GpuSystemOptions{{DisplayMode{1280, 720, 60}}, faults});
  ASSERT_TRUE(system);

  faults->Fail(GpuCall::kGetAdapterDisplayMode, GpuResult::kDriverInternalError);
  DisplayMode mode;
  EXPECT_EQ(system->GetAdapterDisplayMode(0, &mode), GpuResult::kDriverInternalError);
  // A failure armed without a count is used up by one call, so the same question now gets its
  // answer, the mode passed in the options.
  EXPECT_EQ(system->GetAdapterDisplayMode(0, &mode), GpuResult::kOk);
  EXPECT_EQ(mode.width, 1280u);

  // Hardware and mixed vertex processing fail; software, tried third, works.
  faults->Fail(GpuCall::kCreateDevice, GpuResult::kNotAvailable, 2);
  std::unique_ptr<GpuDevice> device;
  // The count of 2 given above uses up the hardware and mixed attempts. The loop stops at the
  // first success, so `attempts` ends at 3 only if software was the one that worked.
  int attempts = 0;
  for (VertexProcessing vp : {VertexProcessing::kHardware, VertexProcessing::kMixed, VertexProcessing::kSoftware}) {
    ++attempts;
    if (system->CreateDevice(0, 1, vp, Parameters(64, 32), &device) == GpuResult::kOk) break;
  }
  EXPECT_EQ(attempts, 3);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->vertex_processing(), VertexProcessing::kSoftware);

  // The device already exists at this point, so it has to read the capabilities when asked and
  // when it checks a call, not keep a copy from its creation.
  faults->caps.pixel_shader_version = 0x0104;
  faults->caps.max_texture_width = 256;
  DeviceCaps caps;
  ASSERT_EQ(device->GetDeviceCaps(&caps), GpuResult::kOk);
  EXPECT_EQ(caps.pixel_shader_version, 0x0104u);
  GpuTexture t;
  // 512 is over the lowered limit of 256. The next call shows that the limit itself is still
  // allowed.
  EXPECT_EQ(device->CreateTexture(512, 16, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t),
            GpuResult::kInvalidCall);
  EXPECT_EQ(device->CreateTexture(256, 16, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t),
            GpuResult::kOk);

  // A failure after a number of good calls: the third texture fails.
  faults->Fail(GpuCall::kCreateTexture, GpuResult::kOutOfVideoMemory, 1, 2);
  // The last two arguments above mean one failure after two good calls, counted from the arming:
  // the textures made before it do not count. So calls 0 and 1 work, 2 fails and 3 works again.
  GpuResult results[4];
  GpuTexture made[4];
  for (int i = 0; i < 4; ++i) {
    results[i] = device->CreateTexture(16, 16, 1, GpuUsage::kNone, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &made[i]);
  }
  EXPECT_EQ(results[0], GpuResult::kOk);
  EXPECT_EQ(results[1], GpuResult::kOk);
  EXPECT_EQ(results[2], GpuResult::kOutOfVideoMemory);
  EXPECT_FALSE(made[2]) << "a failed creation leaves no handle";
  EXPECT_EQ(results[3], GpuResult::kOk);
}

// A lost device draws nothing and says so; once it may be reset, a reset
// with every default-pool resource released brings it back with default
// states and a new back buffer, and a failed reset leaves it lost.
TEST(GpuDeviceTest, LostDeviceAndReset) {
  GpuBench b(8, 8);
  GpuDevice& d = *b.device;
  // Besides being something to draw with, this texture is the default-pool resource that blocks
  // the reset further down until it is released.
  GpuTexture tile = b.Texture(4, 4, std::vector<uint32_t>(16, 0xFFFFFFFF));
  // Moves a state off its default, so that the reset can be seen to put it back.
  d.SetRenderState(RenderState::kAlphaBlendEnable, 1);
  ASSERT_EQ(d.TestCooperativeLevel(), GpuResult::kOk);

  b.faults->LoseDevice();
  EXPECT_EQ(d.TestCooperativeLevel(), GpuResult::kDeviceLost);
  d.SetTexture(0, tile);
  QuadVertex v[4];
  GpuBench::Quad(v, 0, 0, 4, 4, 0xFFFFFFFF);
  // A lost device still opens and closes scenes, so a caller's frame stays paired; the clear and
  // the draw inside report the loss.
  ASSERT_EQ(d.BeginScene(), GpuResult::kOk);
  EXPECT_EQ(d.Clear(kClearTarget, 0xFFFF0000, 1, 0), GpuResult::kDeviceLost);
  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kDeviceLost);
  ASSERT_EQ(d.EndScene(), GpuResult::kOk);
  EXPECT_EQ(d.Reset(Parameters(16, 8)), GpuResult::kDeviceLost) << "not resettable yet";

  // The loss has two stages: kDeviceLost while a reset is hopeless, then kDeviceNotReset once one
  // may be tried. A reset in the first stage fails whatever its parameters.
  b.faults->MakeResettable();
  EXPECT_EQ(d.TestCooperativeLevel(), GpuResult::kDeviceNotReset);
  EXPECT_EQ(d.Reset(Parameters(16, 8)), GpuResult::kInvalidCall) << "a default-pool texture is still held";
  // The tile is the single resource counted; the device's own back buffer is not part of the
  // number.
  EXPECT_EQ(d.DefaultPoolResourceCount(), 1u);
  d.Release(tile);
  GpuSurface held;
  // GetBackBuffer gives the caller a reference of its own, and that reference blocks a reset just
  // as the texture did.
  ASSERT_EQ(d.GetBackBuffer(&held), GpuResult::kOk);
  EXPECT_EQ(d.Reset(Parameters(16, 8)), GpuResult::kInvalidCall) << "a back-buffer reference is still held";
  d.Release(held);

  b.faults->Fail(GpuCall::kResetDevice, GpuResult::kDriverInternalError);
  EXPECT_EQ(d.Reset(Parameters(16, 8)), GpuResult::kDriverInternalError);
  // After the failed reset the device is still in the second stage, so the caller may simply try
  // again, as the next call does.
  EXPECT_EQ(d.TestCooperativeLevel(), GpuResult::kDeviceNotReset);

  ASSERT_EQ(d.Reset(Parameters(16, 8)), GpuResult::kOk);
  EXPECT_EQ(d.TestCooperativeLevel(), GpuResult::kOk);
  // 9 is neither on nor off, so the check below would also notice a call that reported nothing.
  uint32_t blend = 9;
  d.GetRenderState(RenderState::kAlphaBlendEnable, &blend);
  EXPECT_EQ(blend, 0u);
  GpuSurface back;
  ASSERT_EQ(d.GetBackBuffer(&back), GpuResult::kOk);
  SurfaceDesc desc;
  ASSERT_EQ(d.GetSurfaceDesc(back, &desc), GpuResult::kOk);
  // The back buffer was 8 wide before, so 16 shows that a new one was made from the parameters of
  // the reset.
  EXPECT_EQ(desc.width, 16u);
  d.Release(back);
  // `held` was released before the reset. Its number must not come to mean the new back buffer.
  EXPECT_EQ(d.GetSurfaceDesc(held, &desc), GpuResult::kInvalidCall) << "the old back buffer is gone";
}

// The engine re-creates a lost device rather than resetting it: creation
// fails while the device cannot be reset and works once it can.
TEST(GpuDeviceTest, RecreationAfterLoss) {
  auto faults = std::make_shared<GpuFaults>();
  auto system = CreateGpuSystem(GpuSystemOptions{{}, faults});
  std::unique_ptr<GpuDevice> device;
  ASSERT_EQ(system->CreateDevice(0, 1, VertexProcessing::kHardware, Parameters(8, 8), &device), GpuResult::kOk);
  faults->LoseDevice();
  // The loss is kept in the shared faults object, not in the device, so destroying the device does
  // not end it and the next creation still fails.
  device.reset();
  EXPECT_EQ(system->CreateDevice(0, 1, VertexProcessing::kHardware, Parameters(8, 8), &device), GpuResult::kDeviceLost);
  faults->MakeResettable();
  ASSERT_EQ(system->CreateDevice(0, 1, VertexProcessing::kHardware, Parameters(8, 8), &device), GpuResult::kOk);
  EXPECT_EQ(device->TestCooperativeLevel(), GpuResult::kOk);

  // A tile kept from the device before is refused by the new one, even
  // after the new one has made as many resources.
  GpuTexture old_tile;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &old_tile),
            GpuResult::kOk);
  // The device goes away with the tile not released; `old_tile` is now a handle with no device
  // behind it.
  device.reset();
  ASSERT_EQ(system->CreateDevice(0, 1, VertexProcessing::kHardware, Parameters(8, 8), &device), GpuResult::kOk);
  // If handles were plain counters that start afresh with each device, one of these four textures
  // would get the old tile's number and the stale handle would be taken for it.
  for (int i = 0; i < 4; ++i) {
    GpuTexture t;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t),
              GpuResult::kOk);
  }
  EXPECT_EQ(device->SetTexture(0, old_tile), GpuResult::kInvalidCall);
  // Release answers the number of references left, and -1 for a handle it does not accept.
  EXPECT_EQ(device->Release(old_tile), -1);
}

// Handles: a level keeps its texture alive, released resources are
// refused everywhere and unbound from the stages and the target.
TEST(GpuDeviceTest, HandlesAndReferences) {
  GpuBench b(4, 4);
  GpuDevice& d = *b.device;
  GpuTexture t;
  ASSERT_EQ(d.CreateTexture(4, 4, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t),
            GpuResult::kOk);
  // Asking twice for the same level gives the same handle with its count raised to 2, so releasing
  // one of them leaves 1.
  GpuSurface level, again;
  ASSERT_EQ(d.GetSurfaceLevel(t, 0, &level), GpuResult::kOk);
  ASSERT_EQ(d.GetSurfaceLevel(t, 0, &again), GpuResult::kOk);
  EXPECT_EQ(level, again);
  EXPECT_EQ(d.Release(again), 1);
  ASSERT_EQ(d.SetRenderTarget(0, level), GpuResult::kOk);
  // Binding adds no reference: the releases below answer 1 and then 0 although the level is the
  // target and the texture sits in stage 0. The device therefore has to unbind both when they are
  // freed.
  ASSERT_EQ(d.SetTexture(0, t), GpuResult::kOk);
  EXPECT_EQ(d.Release(t), 1) << "the level still holds its texture";
  SurfaceDesc desc;
  // The caller's own texture reference is gone, but the level keeps the texture alive, so its
  // handle still works.
  EXPECT_EQ(d.GetLevelDesc(t, 0, &desc), GpuResult::kOk);
  EXPECT_EQ(d.Release(level), 0);  // the last reference: both go
  EXPECT_EQ(d.GetLevelDesc(t, 0, &desc), GpuResult::kInvalidCall);
  EXPECT_EQ(d.Release(t), -1);
  EXPECT_EQ(d.Release(level), -1);
  EXPECT_FALSE(d.GetTexture(0)) << "a freed texture is unbound";
  EXPECT_EQ(d.SetTexture(0, t), GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetRenderTarget(0, level), GpuResult::kInvalidCall);
  GpuSurface target, back;
  ASSERT_EQ(d.GetRenderTarget(0, &target), GpuResult::kOk);
  ASSERT_EQ(d.GetBackBuffer(&back), GpuResult::kOk);
  EXPECT_EQ(target, back) << "the target falls back to the back buffer";
  d.Release(target);
  d.Release(back);
  // `target` and `back` are one handle with two references, both given back just above. A third
  // release must not take the device's own.
  EXPECT_EQ(d.Release(back), -1) << "the device's own back-buffer reference is not the caller's";
  // Drawing after all that draws into the back buffer.
  QuadVertex v[4];
  GpuBench::Quad(v, 0, 0, 4, 4, 0xFF00FF00);
  // Stage 0 passes the vertex color through, so the quad's green reaches the back buffer
  // unchanged.
  b.SelectStage0(kArgDiffuse);
  ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
  // Pixel 5 of a buffer 4 wide is (1, 1).
  EXPECT_EQ(b.ReadBack()[5], 0xFF00FF00u);
}

// Surfaces move between pools only the ways the device allows.
TEST(GpuDeviceTest, SurfaceCopiesAndLocksAreChecked) {
  GpuBench b(4, 4);
  GpuDevice& d = *b.device;
  // `sys` matches the texture level in size and format. The others differ from it in one respect
  // each, size, format or pool, so that a refusal below has one cause.
  GpuSurface sys, sys_small, sys16, plain_default;
  ASSERT_EQ(d.CreateOffscreenPlainSurface(4, 4, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &sys), GpuResult::kOk);
  ASSERT_EQ(d.CreateOffscreenPlainSurface(2, 2, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &sys_small),
            GpuResult::kOk);
  ASSERT_EQ(d.CreateOffscreenPlainSurface(4, 4, GpuFormat::kA4R4G4B4, GpuPool::kSystemMemory, &sys16), GpuResult::kOk);
  ASSERT_EQ(d.CreateOffscreenPlainSurface(4, 4, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &plain_default),
            GpuResult::kOk);
  GpuTexture t;
  ASSERT_EQ(d.CreateTexture(4, 4, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t),
            GpuResult::kOk);
  GpuSurface level;
  ASSERT_EQ(d.GetSurfaceLevel(t, 0, &level), GpuResult::kOk);

  LockedRect locked;
  EXPECT_EQ(d.LockRect(level, &locked), GpuResult::kInvalidCall) << "default pool";
  // Rectangles are given by their edges, with right and bottom exclusive: here the right edge 5
  // passes the width 4, while `inner` below ends at 4 and is allowed.
  const GpuRect outside{2, 2, 5, 3};
  EXPECT_EQ(d.LockRect(sys, &locked, &outside), GpuResult::kInvalidCall);
  const GpuRect inner{1, 2, 3, 4};
  ASSERT_EQ(d.LockRect(sys, &locked, &inner), GpuResult::kOk);
  EXPECT_EQ(d.LockRect(sys, &locked), GpuResult::kInvalidCall) << "locked twice";
  // This copy would be valid if `sys` were not still locked from above.
  EXPECT_EQ(d.UpdateSurface(sys, nullptr, level, nullptr), GpuResult::kInvalidCall) << "source locked";
  ASSERT_EQ(d.UnlockRect(sys), GpuResult::kOk);
  EXPECT_EQ(d.UnlockRect(sys), GpuResult::kInvalidCall);

  // A surface 4 wide placed at x 3 would end at 7, past the destination's 4. Nothing is clipped;
  // the call is refused as a whole.
  const GpuPoint far{3, 0};
  EXPECT_EQ(d.UpdateSurface(sys, nullptr, level, &far), GpuResult::kInvalidCall) << "runs past the destination";
  EXPECT_EQ(d.UpdateSurface(sys16, nullptr, level, nullptr), GpuResult::kInvalidCall) << "formats differ";
  // UpdateSurface goes from system memory to the default pool; the way back is
  // GetRenderTargetData.
  EXPECT_EQ(d.UpdateSurface(level, nullptr, sys, nullptr), GpuResult::kInvalidCall) << "wrong way round";
  // A 2 x 2 source at (2, 2) ends exactly at 4, so it fits.
  const GpuPoint corner{2, 2};
  EXPECT_EQ(d.UpdateSurface(sys_small, nullptr, level, &corner), GpuResult::kOk);
  // Unlike UpdateSurface, which has just taken the smaller surface, the read-back wants both sizes
  // to be equal.
  EXPECT_EQ(d.GetRenderTargetData(level, sys_small), GpuResult::kInvalidCall) << "sizes differ";
  EXPECT_EQ(d.GetRenderTargetData(plain_default, sys), GpuResult::kInvalidCall) << "not a render target";
  EXPECT_EQ(d.GetRenderTargetData(level, sys), GpuResult::kOk);
  EXPECT_EQ(d.Release(plain_default), 0);
  // A level answers with its own count, so this is 0 although the texture `t` is still held.
  EXPECT_EQ(d.Release(level), 0);
}

// Rendered pixels come back through GetRenderTargetData from the back
// buffer and from a render-target texture, and a texture drawn into can be
// drawn with.
TEST(GpuDeviceTest, RenderTargetReadBack) {
  GpuBench b(6, 4);
  GpuDevice& d = *b.device;
  GpuTexture target;
  ASSERT_EQ(d.CreateTexture(6, 4, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &target),
            GpuResult::kOk);
  GpuSurface level, back;
  ASSERT_EQ(d.GetSurfaceLevel(target, 0, &level), GpuResult::kOk);
  ASSERT_EQ(d.GetBackBuffer(&back), GpuResult::kOk);
  b.SelectStage0(kArgDiffuse);
  // The quad has to go into the texture, so its level replaces the back buffer as target before
  // the scene begins.
  ASSERT_EQ(d.SetRenderTarget(0, level), GpuResult::kOk);
  QuadVertex v[4];
  // Starts at (2, 1) and is 3 wide and 2 high, so it covers x 2 to 4 and y 1 to 2, as the loops
  // below fill in. The color has a different value in every channel, so swapped channels would
  // show.
  GpuBench::Quad(v, 2, 1, 3, 2, 0x80402010);
  d.BeginScene();
  d.Clear(kClearTarget, 0, 1, 0);
  ASSERT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kOk);
  d.EndScene();
  std::vector<uint32_t> want(24, 0);
  for (int y = 1; y < 3; ++y) {
    for (int x = 2; x < 5; ++x) want[y * 6 + x] = 0x80402010;
  }
  EXPECT_EQ(b.ReadBack(level), want);

  // The texture as a source onto the back buffer, 1:1.
  ASSERT_EQ(d.SetRenderTarget(0, back), GpuResult::kOk);
  // By now the back buffer is the target again, so the texture is read and not drawn into at the
  // same time.
  d.SetTexture(0, target);
  d.SetTextureStageState(0, TextureStageState::kColorArg1, kArgTexture);
  d.SetTextureStageState(0, TextureStageState::kAlphaArg1, kArgTexture);
  // Covers the whole back buffer. With color and alpha both taken from the texture, the white of
  // the vertices has no effect and the result must equal `want`, alpha included.
  GpuBench::Quad(v, 0, 0, 6, 4, 0xFFFFFFFF);
  ASSERT_EQ(b.DrawQuad(v), GpuResult::kOk);
  EXPECT_EQ(b.ReadBack(back), want);
  d.Release(level);
  d.Release(back);
  d.Release(target);

  // A 16-bit render target (the snapshot texture with 16-bit textures)
  // comes back into a 32-bit surface, each 4-bit step n as n · 17.
  GpuTexture target16;
  ASSERT_EQ(d.CreateTexture(6, 4, 1, GpuUsage::kRenderTarget, GpuFormat::kA4R4G4B4, GpuPool::kDefault, &target16),
            GpuResult::kOk);
  GpuSurface level16, copy;
  ASSERT_EQ(d.GetSurfaceLevel(target16, 0, &level16), GpuResult::kOk);
  ASSERT_EQ(d.SetRenderTarget(0, level16), GpuResult::kOk);
  d.BeginScene();
  // Four bits a channel keep 8, 4, 2 and 1 of this color. Times 17 they come back as 0x88, 0x44,
  // 0x22 and 0x11.
  ASSERT_EQ(d.Clear(kClearTarget, 0x80402010, 1, 0), GpuResult::kOk);
  d.EndScene();
  ASSERT_EQ(d.CreateOffscreenPlainSurface(6, 4, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &copy), GpuResult::kOk);
  // The formats differ here and the call is still good: the read-back converts, where
  // UpdateSurface refused a 16-bit source.
  ASSERT_EQ(d.GetRenderTargetData(level16, copy), GpuResult::kOk);
  LockedRect locked;
  ASSERT_EQ(d.LockRect(copy, &locked), GpuResult::kOk);
  // The pitch is in bytes, so this is row 3 and, at 4 bytes a pixel, column 5: the last pixel of
  // the 6 x 4 surface.
  EXPECT_EQ(*reinterpret_cast<const uint32_t*>(locked.bits + locked.pitch * 3 + 20), 0x88442211u);
  d.UnlockRect(copy);
  d.Release(copy);
  d.Release(level16);
  d.Release(target16);
}

// Calls with values out of range, dead handles or out of order are refused
// and change nothing.
TEST(GpuDeviceTest, BadCallsAreRefused) {
  GpuBench b(4, 4);
  GpuDevice& d = *b.device;
  QuadVertex v[4];
  GpuBench::Quad(v, 0, 0, 2, 2, 0xFFFFFFFF);
  GpuTexture t;
  GpuSurface s;
  EXPECT_EQ(d.CreateTexture(0, 4, 1, GpuUsage::kNone, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t),
            GpuResult::kInvalidCall);
  // Everything but the level count of 2 is valid: these textures have a single level.
  EXPECT_EQ(d.CreateTexture(4, 4, 2, GpuUsage::kNone, GpuFormat::kA8R8G8B8, GpuPool::kDefault, &t),
            GpuResult::kInvalidCall);
  // A render target has to be in the default pool; system memory is for surfaces the caller locks.
  EXPECT_EQ(d.CreateTexture(4, 4, 1, GpuUsage::kRenderTarget, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &t),
            GpuResult::kInvalidCall);
  EXPECT_EQ(d.CreateTexture(4, 4, 1, GpuUsage::kNone, GpuFormat::kUnknown, GpuPool::kDefault, &t),
            GpuResult::kInvalidCall);
  EXPECT_EQ(d.CreateOffscreenPlainSurface(kMaxSurfaceSide + 1, 1, GpuFormat::kA8R8G8B8, GpuPool::kSystemMemory, &s),
            GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetRenderState(RenderState::kSrcBlend, 99), GpuResult::kInvalidCall);
  // kCount is the number of states, one past the last real one, and would index past a table of
  // them.
  EXPECT_EQ(d.SetRenderState(RenderState::kCount, 0), GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetTextureStageState(8, TextureStageState::kColorOp, 0), GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetTextureStageState(0, TextureStageState::kColorArg1, 0x40), GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetTextureStageState(0, TextureStageState::kColorOp, 99), GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetSamplerState(kSamplers, SamplerState::kMagFilter, 1), GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetSamplerState(0, SamplerState::kAddressU, 9), GpuResult::kInvalidCall);
  // A number that was never handed out has to be refused by lookup, not followed.
  EXPECT_EQ(d.SetTexture(0, GpuTexture{12345}), GpuResult::kInvalidCall);
  EXPECT_EQ(d.SetRenderTarget(1, GpuSurface{1}), GpuResult::kInvalidCall);
  // Constants are set by first register and count, so this call asks for registers 7 and 8 and the
  // range has to be checked as a whole.
  EXPECT_EQ(d.SetPixelShaderConstantF(7, v[0].tex[0], 2), GpuResult::kInvalidCall);
  EXPECT_EQ(d.Clear(0x80, 0, 1, 0), GpuResult::kInvalidCall);

  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kInvalidCall)
      << "outside a scene";
  EXPECT_EQ(d.EndScene(), GpuResult::kInvalidCall);
  ASSERT_EQ(d.BeginScene(), GpuResult::kOk);
  // A second BeginScene is refused but leaves the first scene open, which the successful draws
  // further down depend on.
  EXPECT_EQ(d.BeginScene(), GpuResult::kInvalidCall);
  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, nullptr, sizeof(QuadVertex)), GpuResult::kInvalidCall);
  // A stride of 20 bytes is less than one vertex of the bound declaration needs, so elements would
  // be read from the next vertex and past the end of the array.
  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, 20), GpuResult::kInvalidCall) << "stride too short";
  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 0, v, sizeof(QuadVertex)), GpuResult::kInvalidCall);
  // Texture coordinates alone cannot place a vertex, so a declaration without a position is
  // refused when it is made, not at the first draw.
  const VertexElement no_position[] = {{0, VertexElementType::kFloat2, VertexElementUsage::kTexCoord, 0}};
  GpuVertexDeclaration bad;
  EXPECT_EQ(d.CreateVertexDeclaration(no_position, &bad), GpuResult::kInvalidCall);
  // An empty handle is a valid way to unbind the declaration. It is the draw afterwards that
  // fails, and the declaration has to be set again before the draws that should work.
  ASSERT_EQ(d.SetVertexDeclaration(GpuVertexDeclaration{}), GpuResult::kOk);
  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kInvalidCall)
      << "no declaration";
  // Positions far outside the target and not numbers draw nothing and do
  // not fault.
  d.SetVertexDeclaration(b.declaration);
  // One bad value for each corner: too large, not a number, too far negative, and a zero rhw,
  // which perspective would divide by. The call itself is well formed, so it answers kOk; bad
  // vertex data is not a bad call.
  v[0].x = 1e30f;
  v[1].y = std::numeric_limits<float>::quiet_NaN();
  v[2].x = -1e30f;
  v[3].rhw = 0.0f;
  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kOk);
  // Texture coordinates beyond any float across a sliver, with a texture
  // bound, linear filtering and perspective.
  GpuTexture t1 = b.Texture(2, 2, {1, 2, 3, 4});
  d.SetTexture(0, t1);
  d.SetSamplerState(0, SamplerState::kMagFilter, static_cast<uint32_t>(TextureFilter::kLinear));
  // Fills the vertices again, replacing the bad positions above. The quad is 1/16 of a pixel high,
  // and 3e38 is so near the largest float that the distance from -3e38 overflows to infinity.
  GpuBench::Quad(v, 0, 0, 4, 0.0625f, 0xFFFFFFFF, -3e38f, std::numeric_limits<float>::infinity(), 3e38f,
                 std::numeric_limits<float>::quiet_NaN());
  // Set after Quad, which fills the vertices. A corner with so small a rhw beside the others makes
  // the perspective division extreme as well.
  v[1].rhw = 1e-30f;
  EXPECT_EQ(d.DrawPrimitiveUP(PrimitiveType::kTriangleStrip, 2, v, sizeof(QuadVertex)), GpuResult::kOk);
  d.EndScene();
}

}  // namespace
}  // namespace qv::platform::gpu
