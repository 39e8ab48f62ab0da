// The GPU renderer's device: made at start-up, made again by a reset after
// a lost device or a display change, released at shutdown. Every step that
// fails tells the user in the engine's own words and leaves drawing to the
// processor.
#include <cstring>

#include "base/bytes.h"
#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/gpu/gpu_adapter.h"
#include "cg/gpu/emote_players.h"
#include "cg/gpu/gpu_handovers.h"
#include "cg/gpu/gpu_renderer.h"
#include "cg/gpu/layer_textures.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "platform/software_gpu/gpu_helpers.h"

namespace qv {
namespace {

namespace gpu = platform::gpu;

constexpr uint32_t kOpaqueWhite = 0xFFFFFFFF;
constexpr uint32_t kOpaqueBlack = 0xFF000000;
constexpr int kPixelShader20 = 20;
// A BMP's 14-byte file header plus its 40-byte info header; the pixels start right after them.
constexpr size_t kBmpHeaderBytes = 54;

GpuRendererState& Gpu(Engine& engine) { return engine.cg->renderer; }

void Box(Engine& engine, std::optional<std::string_view> caption, const char* utf8) {
  ShowMessageF(engine, caption, BuiltinText(utf8));
}

std::string ErrorCaption() { return BuiltinText("エラー"); }

// The handle is blanked after its release, so a second call on it does nothing. Without a device
// the handle is only forgotten.
template <typename Handle>
void ReleaseHandle(gpu::GpuDevice* device, Handle& handle) {
  if (device != nullptr && handle) device->Release(handle);
  handle = Handle{};
}

// At least 1, so that a main window without a size still yields a back buffer and surfaces that
// can be made.
uint32_t MainWidth(const Engine& engine) { return static_cast<uint32_t>(std::max(engine.windows.windows[0].width, 1)); }
uint32_t MainHeight(const Engine& engine) {
  return static_cast<uint32_t>(std::max(engine.windows.windows[0].height, 1));
}

// Built anew for each device, so the back buffer takes the size the main window has at that
// moment.
gpu::PresentParameters MainWindowPresentParameters(const Engine& engine) {
  gpu::PresentParameters present;
  present.back_buffer_width = MainWidth(engine);
  present.back_buffer_height = MainHeight(engine);
  present.back_buffer_format = gpu::GpuFormat::kA8R8G8B8;
  present.back_buffer_count = 0;
  present.multisample = 0;
  present.swap_effect = gpu::SwapEffect::kCopy;
  present.device_window = 0;
  present.windowed = true;
  present.auto_depth_stencil = false;
  present.flags = 0;
  present.refresh_rate = 0;
  present.interval = gpu::PresentInterval::kImmediate;
  return present;
}

void ReleaseSystem(GpuRendererState& state) { state.system.reset(); }

// Hardware, mixed, then software vertex processing; the first device made
// wins.
int CreateD3DDevice(Engine& engine, uint32_t adapter) {
  GpuRendererState& state = Gpu(engine);
  state.present = MainWindowPresentParameters(engine);
  const bool skip_hardware = engine.core.settings.no_hardware_vertex_processing;
  for (gpu::VertexProcessing processing :
       {gpu::VertexProcessing::kHardware, gpu::VertexProcessing::kMixed, gpu::VertexProcessing::kSoftware}) {
    // With the setting on, the attempts begin at mixed processing.
    if (processing == gpu::VertexProcessing::kHardware && skip_hardware) continue;
    if (gpu::Succeeded(state.system->CreateDevice(adapter, 0, processing, state.present, &state.device))) return 0;
  }
  Box(engine, std::nullopt, "[Direct3D初期化エラー]Direct3Dの初期化に失敗しました。");
  ReleaseSystem(state);
  return -1;
}

// Gives 0 or -1. A failure after the device is made leaves the device and system in place; those
// who call InitDirect3D then clear up with ReleaseDirect3D.
int CreateDirect3D(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  // The adapter of the monitor that shows the main window (monitors as the
  // platform lists them; a test's own adapters are kept).
  std::vector<platform::MonitorInfo> monitors;
  if (engine.platform.monitors != nullptr) monitors = engine.platform.monitors->List();
  std::optional<platform::Rect> window;
  if (engine.platform.windows != nullptr) {
    const platform::WindowInfo info = engine.platform.windows->Info(0);
    if (info.exists) window = info.outer;
  }
  // A copy, so an adapter list filled in here is not kept in the state and the next reset builds
  // it again from the monitors of that time.
  gpu::GpuSystemOptions options = state.system_options;
  if (options.adapters.empty()) options.adapters = AdaptersOfMonitors(monitors);
  state.adapter = AdapterForWindow(monitors, window);
  // The adapter list may be shorter than the monitor list: monitor 2 with a single adapter falls
  // back to adapter 0. With an empty list 0 is the only number let through.
  if (state.adapter >= std::max<size_t>(options.adapters.size(), 1)) state.adapter = 0;
  state.system = gpu::CreateGpuSystem(options);
  if (state.system == nullptr) {
    Box(engine, std::nullopt, "[DX]オブジェクトを生成できませんでした。");
    return -1;
  }
  gpu::DisplayMode mode;
  if (!gpu::Succeeded(state.system->GetAdapterDisplayMode(state.adapter, &mode))) {
    ReleaseSystem(state);
    ShowMessageF(engine, std::nullopt, BuiltinText("[DX]現在のディスプレイモードを取得できませんでした。(DispNo.%d)"),
                 static_cast<int64_t>(state.adapter));
    return -1;
  }
  if (CreateD3DDevice(engine, state.adapter) != 0) return -1;
  if (!gpu::Succeeded(state.device->GetBackBuffer(&state.back_buffer))) {
    Box(engine, ErrorCaption(), "バックバッファサーフェス取得に失敗しました。");
    return -1;
  }
  // Direct3D copies a render target only into a system-memory surface of the same size and format,
  // so this one matches the back buffer. ReadBackRenderTarget locks it to reach the pixels.
  if (!gpu::Succeeded(state.device->CreateOffscreenPlainSurface(MainWidth(engine), MainHeight(engine),
                                                                gpu::GpuFormat::kA8R8G8B8, gpu::GpuPool::kSystemMemory,
                                                                &state.readback_surface))) {
    Box(engine, ErrorCaption(), "オフスクリーンサーフェスを生成できませんでした。");
    return -1;
  }
  return 0;
}

// Shader models graded 0, 10 to 14, 20 or 30.
int GradePixelShader(uint32_t version) {
  // The major number sits above the low byte, the minor in it: 0x0104 grades as 14, 0x0200 as 20
  // and 0x0300 as 30.
  const uint32_t major = version >> 8, minor = version & 0xFF;
  if (major == 0) return 0;
  if (major == 1) return 10 + static_cast<int>(std::min<uint32_t>(minor, 4));
  return major == 2 ? 20 : 30;
}

int CheckDeviceCaps(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  // The capabilities are read once per run; a device made by a later reset keeps the texture
  // limits found the first time.
  if (state.caps_checked) return 0;
  gpu::DeviceCaps caps;
  if (!gpu::Succeeded(state.device->GetDeviceCaps(&caps))) return 1;
  state.caps_checked = true;
  // Capped before the conversion, as a limit above INT32_MAX would turn negative in the signed
  // field.
  state.max_texture_width = static_cast<int32_t>(std::min<uint32_t>(caps.max_texture_width, INT32_MAX));
  state.max_texture_height = static_cast<int32_t>(std::min<uint32_t>(caps.max_texture_height, INT32_MAX));
  if (GradePixelShader(caps.pixel_shader_version) >= kPixelShader20) return 0;
  Box(engine, BuiltinText("環境チェック"),
      "ビデオカードにピクセルシェーダ 2.0以降 が実装されていません。\r\nビデオカードが推奨スペック(※DirectX9.0 "
      "に対応したAGP/PCI-E接続ビデオカード、もしくはチップセット)を\r\n満たしていない可能性があります。\r\n\r\n[エン"
      "ジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 CPU(バイリニア) 】にセットして\r\n起動し直して"
      "いただければ動作いたします。");
  return 1;
}

// A constant-colour texture of the main window's size; a failure is told
// and set-up goes on without it.
void MakeConstantTexture(Engine& engine, uint32_t fill, gpu::GpuTexture& texture, const char* failure) {
  // An unusable window size gives an empty image, which takes the same path as a texture that
  // could not be made.
  const std::vector<uint8_t> image = MakeBmpImage(engine.windows.windows[0].width, engine.windows.windows[0].height, fill);
  if (image.empty() ||
      !gpu::Succeeded(gpu::CreateTextureFromImageInMemory(*Gpu(engine).device, image.data(), image.size(),
                                                          gpu::GpuUsage::kNone, LayerTextureFormat(engine),
                                                          gpu::GpuPool::kDefault, &texture))) {
    Box(engine, std::string_view(""), failure);
  }
}

// A -1 from here passes unchanged through InitDirect3D and ends the program at start-up, where the
// other steps' failures only move drawing to the processor.
int InitRenderStates(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  gpu::GpuDevice& device = *state.device;
  // A mirrored quad has its corners in the opposite order and would vanish with culling on.
  device.SetRenderState(gpu::RenderState::kCullMode, static_cast<uint32_t>(gpu::CullMode::kNone));
  // Without a depth test the drawing order alone decides what covers what, as the layer tree
  // needs.
  device.SetRenderState(gpu::RenderState::kZEnable, 0);
  device.SetRenderState(gpu::RenderState::kZWriteEnable, 0);
  device.SetRenderState(gpu::RenderState::kZFunc, static_cast<uint32_t>(gpu::CompareFunc::kNever));
  device.SetRenderState(gpu::RenderState::kLighting, 0);
  device.SetRenderState(gpu::RenderState::kAlphaBlendEnable, 1);
  device.SetRenderState(gpu::RenderState::kDitherEnable, 0);
  // A render target, because DrawSnapshotD3D draws one CG into its top level.
  if (!gpu::Succeeded(device.CreateTexture(MainWidth(engine), MainHeight(engine), 1, gpu::GpuUsage::kRenderTarget,
                                           LayerTextureFormat(engine), gpu::GpuPool::kDefault,
                                           &state.snapshot_texture))) {
    Box(engine, std::nullopt, "GetSS テクスチャを生成できませんでした。");
    return -1;
  }
  // Clamping keeps linear filtering at a tile's edge from mixing in texels of the opposite edge,
  // which would show as seams between tiles.
  for (uint32_t sampler : {0u, 1u}) {
    device.SetSamplerState(sampler, gpu::SamplerState::kAddressU, static_cast<uint32_t>(gpu::TextureAddress::kClamp));
    device.SetSamplerState(sampler, gpu::SamplerState::kAddressV, static_cast<uint32_t>(gpu::TextureAddress::kClamp));
  }
  if (engine.render.mode.gpu_drawing.load() != 0) {
    // The multiply and screen modes bind these to stage 1 as the colour a transparent source fades
    // to.
    MakeConstantTexture(engine, kOpaqueWhite, state.white_texture, "WHITETEXBUF ERROR.");
    MakeConstantTexture(engine, kOpaqueBlack, state.black_texture, "BLACKTEXBUF ERROR.");
  }
  return 0;
}

// Returns nothing, so a failure is told and set-up goes on without the declaration.
void InitVertexDeclaration(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  if (!gpu::Succeeded(state.device->CreateVertexDeclaration(gpu::kQuadVertexElements, &state.declaration))) {
    Box(engine, std::string_view(""), "CreateVertexDeclaration エラー.");
    return;
  }
  state.device->SetVertexDeclaration(state.declaration);
}

// The effect, its technique and the choice of that technique must all succeed, since the rule
// masks are drawn through its passes. InitDirect3D turns the -1 into a 1.
int InitShaderEffect(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  if (!gpu::Succeeded(gpu::CreateShaderEffect(*state.device, &state.effect))) {
    Box(engine, std::string_view(""), "[エラー] Shader Init Error.");
    return -1;
  }
  state.technique = state.effect->GetTechniqueByName(gpu::kLayerTechniqueName);
  if (!state.technique) {
    Box(engine, std::string_view(""), "指定されたテクニック名が見つかりませんでした。");
    return -1;
  }
  if (!gpu::Succeeded(state.effect->SetTechnique(state.technique))) {
    Box(engine, std::string_view(""), "指定されたテクニックが設定できませんでした。");
    return -1;
  }
  return 0;
}

// The surface is a level of the texture, so it is let go first.
void ReleaseSnapshotTexture(GpuRendererState& state) {
  ReleaseHandle(state.device.get(), state.snapshot_surface);
  ReleaseHandle(state.device.get(), state.snapshot_texture);
  state.snapshot_is_target = false;
}

// Drawing stays on the processor for the rest of the run.
void FallBackToProcessor(Engine& engine) {
  engine.core.settings.present_filter_taps = 0;
  engine.core.settings.bilinear_presentation = true;
  // With this at 0, StartGpuRenderer and StopGpuRenderer skip their device work.
  engine.render.mode.gpu_drawing.store(0);
}

void ShowGpuFallback(Engine& engine) { Box(engine, std::string_view(""), "GPU描画が出来ませんでした。CPU描画に移行します。"); }

}  // namespace

// Builds an uncompressed 32-bit BMP of one colour. The result is empty for a size that is not
// positive or a file longer than its 32-bit length field can tell. An 800 by 600 image takes 54 +
// 480000 * 4 = 1920054 bytes.
std::vector<uint8_t> MakeBmpImage(int32_t width, int32_t height, uint32_t fill) {
  if (width <= 0 || height <= 0) return {};
  // Multiplied in 64 bits, so that large sizes reach the check below without wrapping.
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t size = kBmpHeaderBytes + pixels * 4;
  if (size > UINT32_MAX) return {};
  // The vector starts zeroed, which leaves the header fields not written below at 0, among them
  // the compression field, where 0 means plain pixels.
  std::vector<uint8_t> image(static_cast<size_t>(size));
  uint8_t* p = image.data();
  p[0] = 'B';
  p[1] = 'M';
  StoreU32Le(p + 2, static_cast<uint32_t>(size));
  StoreU32Le(p + 10, kBmpHeaderBytes);
  StoreU32Le(p + 14, 40);
  StoreU32Le(p + 18, static_cast<uint32_t>(width));
  // A positive height means rows stored from the bottom up, which makes no difference to a single
  // colour.
  StoreU32Le(p + 22, static_cast<uint32_t>(height));
  StoreU16Le(p + 26, 1);
  StoreU16Le(p + 28, 32);
  // Four bytes per pixel make each row a multiple of four, so the format asks for no padding.
  for (uint64_t i = 0; i < pixels; ++i) StoreU32Le(p + kBmpHeaderBytes + i * 4, fill);
  return image;
}

// Gives 0 when all is ready, 1 for a failure the processor can take over from, and -1 when the
// render states fail. StartGpuRenderer tells the last two apart; ResetD3DDevice treats them alike.
int InitDirect3D(Engine& engine) {
  if (CreateDirect3D(engine) != 0) return 1;
  // Comes after the device is made, because the wrapper's shared object belongs to the current
  // device.
  if (Gpu(engine).emote.enabled != 0) {
    EmoteResetTransforms(engine);
    InitEmoteDevice(engine);
  }
  if (CheckDeviceCaps(engine) != 0) return 1;
  if (const int result = InitRenderStates(engine); result != 0) {
    // This failure clears up by itself. A ReleaseDirect3D that follows finds empty handles and
    // passes over them.
    GpuRendererState& state = Gpu(engine);
    ReleaseHandle(state.device.get(), state.back_buffer);
    ReleaseHandle(state.device.get(), state.readback_surface);
    state.device.reset();
    ReleaseSystem(state);
    return result;
  }
  InitVertexDeclaration(engine);
  if (InitShaderEffect(engine) != 0) return 1;
  // Published last, so the layer engine sees the entries only once the device, its states and the
  // effect are there.
  PublishGpuHandovers(engine, true);
  return 0;
}

// The entries are emptied first so nothing more is handed over, then whatever was made on the
// device goes, then the device, and last the system that made it. Handles never made are empty and
// skipped, so it also serves after a set-up that stopped halfway.
void ReleaseDirect3D(Engine& engine) {
  PublishGpuHandovers(engine, false);
  GpuRendererState& state = Gpu(engine);
  gpu::GpuDevice* device = state.device.get();
  if (engine.render.mode.gpu_drawing.load() != 0) {
    ReleaseHandle(device, state.white_texture);
    ReleaseHandle(device, state.black_texture);
    ReleaseMainTreeTextures(engine);
  }
  state.effect.reset();
  ReleaseHandle(device, state.declaration);
  ReleaseHandle(device, state.back_buffer);
  ReleaseHandle(device, state.readback_surface);
  state.device.reset();
  ReleaseSystem(state);
}

// The device is not reset in place: all of it is torn down and made anew. CheckDevice releases the
// E-mote players beforehand, and the main tree's textures are uploaded again at the end because
// they went with the old device.
int ResetD3DDevice(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  // ReleaseDirect3D does not touch the snapshot but drops the device, so the snapshot has to go
  // before it.
  ReleaseSnapshotTexture(state);
  ReleaseHandle(state.device.get(), state.back_buffer);
  ReleaseDirect3D(engine);
  if (InitDirect3D(engine) != 0) {
    // Comes before the fallback, because ReleaseDirect3D frees the layer textures only while
    // gpu_drawing is still set.
    ReleaseDirect3D(engine);
    FallBackToProcessor(engine);
    ShowGpuFallback(engine);
    return -1;
  }
  UploadMainTreeTextures(engine);
  return 0;
}

void ReleaseCgGpuObjects(Engine& engine, CgRecord& record) {
  ReleaseLayerTextures(engine, record);
  if (Gpu(engine).emote.enabled != 0 && record.emote_player != nullptr) {
    ReleaseEmotePlayer(engine, record);
    // Marks the layers as changed, since the picture the player gave is gone.
    engine.cg->layers_changed.store(1);
  }
}

// True means the run goes on, on the GPU or the processor; false means the quit flag has been set.
bool StartGpuRenderer(Engine& engine) {
  if (engine.render.mode.gpu_drawing.load() == 0) return true;
  const int result = InitDirect3D(engine);
  if (result == 0) return true;
  FallBackToProcessor(engine);
  ReleaseDirect3D(engine);
  if (result == 1) {
    ShowGpuFallback(engine);
    return true;
  }
  engine.run.flags.quit.store(true);
  return false;
}

void StopGpuRenderer(Engine& engine) {
  GpuRendererState& state = Gpu(engine);
  // Players and shared object go while their device still exists. The test stands apart from the
  // one below, so they are also released when drawing has moved to the processor.
  if (state.emote.enabled != 0) ReleaseEmotePlayers(engine);
  if (engine.render.mode.gpu_drawing.load() != 0) {
    ReleaseSnapshotTexture(state);
    ReleaseDirect3D(engine);
  }
}

}  // namespace qv
