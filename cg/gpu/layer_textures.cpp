/*
 * Turns a CG's pixels into tile textures on the device, refills those tiles in place, and releases
 * or rebuilds them across a tree. Callers write the shared upload arguments, then
 * BuildLayerTextures works from a copy of them. Each tile passes from the source pixels to the
 * shared scratch buffer, then to a staging surface and on to its texture. Cutting replaces the
 * grid and the record's size; filling keeps both, so it needs an earlier cut to have textures to
 * write.
 */
#include "cg/gpu/layer_textures.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/object_tree.h"
#include "platform/software_gpu/gpu_helpers.h"

namespace qv {
namespace {

namespace gpu = platform::gpu;

// Source pixels, scratch and staging use four bytes per pixel even when the texture format is
// 16-bit; FillTexture converts at the end.
constexpr size_t kTexelBytes = 4;

GpuRendererState& Gpu(Engine& engine) { return engine.cg->renderer; }

// While the wrapper is not bound, an E-mote CG is cut into tiles like a textured one.
bool IsEmoteTarget(const Engine& engine, const CgRecord& record) {
  return record.kind == CgKind::kEmote && engine.cg->renderer.emote.enabled != 0;
}

// The tile's pixels into the scratch buffer: rows of the source read with
// the target's width as stride; what lies beyond the image is transparent.
void CopyTileToScratch(const LayerUploadArgs& args, int32_t left, int32_t top, int32_t tile_width, int32_t tile_height,
                       uint8_t* scratch) {
  const uint8_t* pixels = args.source->pixels;
  const size_t stride = static_cast<size_t>(args.width) * kTexelBytes;
  // With an image 300 wide, left 256 and a tile of 64, 44 columns are copied and the other 20
  // cleared. A tile starting past the image gets 0 columns.
  const int32_t columns = std::clamp(args.width - left, 0, tile_width);
  for (int32_t row = 0; row < tile_height; ++row) {
    uint8_t* out = scratch + static_cast<size_t>(row) * tile_width * kTexelBytes;
    const int32_t y = top + row;
    size_t copied = 0;
    if (y < args.height && columns > 0) {
      copied = static_cast<size_t>(columns) * kTexelBytes;
      std::memcpy(out, pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(left) * kTexelBytes, copied);
    }
    // The scratch may still hold an earlier tile, so the rest of the row must be cleared; when
    // nothing was copied, that is the whole row.
    std::memset(out + copied, 0, static_cast<size_t>(tile_width) * kTexelBytes - copied);
  }
}

// The buffer keeps its size between tiles and uploads. Growing may move it, so its data pointer
// must be taken after this call. False means the user was told and the upload must stop.
bool GrowScratch(Engine& engine, size_t bytes) {
  std::vector<uint8_t>& scratch = Gpu(engine).tile_scratch;
  if (scratch.size() >= bytes) return true;
  try {
    scratch.resize(std::max(bytes, kTileScratchInitialBytes));
  } catch (const std::bad_alloc&) {
    ShowMessageF(engine, std::string_view(""), BuiltinText("メモリ不足エラー."));
    return false;
  }
  return true;
}

void ShowTransferFailure(Engine& engine) {
  ShowMessageF(engine, BuiltinText("エラー"), BuiltinText("サーフェス転送失敗。"));
}

// The scratch buffer onto the texture through a staging surface. A tile
// that cannot be reached stays unfilled; the upload goes on.
void FillTexture(Engine& engine, gpu::GpuTexture texture, int32_t tile_width, int32_t tile_height,
                 const uint8_t* scratch) {
  gpu::GpuDevice& device = *Gpu(engine).device;
  gpu::GpuSurface level;
  if (!gpu::Succeeded(device.GetSurfaceLevel(texture, 0, &level))) return;
  // The tile textures are render targets in the default pool, which cannot be locked directly, so
  // the pixels go in through system memory.
  gpu::GpuSurface staging;
  if (!gpu::Succeeded(device.CreateOffscreenPlainSurface(static_cast<uint32_t>(tile_width),
                                                         static_cast<uint32_t>(tile_height), gpu::GpuFormat::kA8R8G8B8,
                                                         gpu::GpuPool::kSystemMemory, &staging))) {
    device.Release(level);
    return;
  }
  gpu::LockedRect locked;
  bool filled = false;
  if (gpu::Succeeded(device.LockRect(staging, &locked))) {
    const size_t row_bytes = static_cast<size_t>(tile_width) * kTexelBytes;
    for (int32_t row = 0; row < tile_height; ++row) {
      // The surface's pitch can be larger than a row's bytes, so rows are copied one by one from
      // the tightly packed scratch.
      std::memcpy(locked.bits + static_cast<ptrdiff_t>(row) * locked.pitch, scratch + row * row_bytes, row_bytes);
    }
    filled = gpu::Succeeded(device.UnlockRect(staging));
  }
  if (!filled) {
    ShowTransferFailure(engine);
  } else if (LayerTextureFormat(engine) == gpu::GpuFormat::kA8R8G8B8) {
    device.UpdateSurface(staging, nullptr, level, nullptr);
  } else {
    // The 16-bit format needs a converting copy, where UpdateSurface wants equal formats. The
    // optional diffusion spreads the error of cutting each channel to four bits.
    uint32_t filter = gpu::kFilterBox;
    if (engine.core.settings.dither_textures) filter |= gpu::kFilterDitherDiffusion;
    gpu::LoadSurfaceFromSurface(device, level, nullptr, staging, nullptr, filter);
  }
  device.Release(staging);
  device.Release(level);
}

int ShowVramFailure(Engine& engine) {
  ShowMessageF(engine, std::string_view(""),
               BuiltinText("テクスチャを生成できませんでした。\r\nVRAM容量不足の可能性があります。\r\n\r\n※解決方法\r\n"
                           "一度ゲームを終了してから[エンジン設定.exe]を起動して頂き、ゲーム画面の描画方法の項目を【 "
                           "CPU(バイリニア) 】にセットして\r\n起動し直していただければ動作いたします。"));
  return -1;
}

// One level is enough because FillTexture writes level 0 alone. Default-pool textures do not
// survive a device reset, so they have to be released and cut again from the CG's pixels.
bool CreateLayerTexture(Engine& engine, int32_t width, int32_t height, gpu::GpuTexture& texture) {
  return gpu::Succeeded(Gpu(engine).device->CreateTexture(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                                          1, gpu::GpuUsage::kRenderTarget, LayerTextureFormat(engine),
                                                          gpu::GpuPool::kDefault, &texture));
}

// An E-mote CG's one render texture of the main window's size.
int BuildEmoteTexture(Engine& engine, CgRecord& target) {
  const WindowRecord& main = engine.windows.windows[0];
  target.tiles.columns = 1;
  target.tiles.rows = 1;
  target.tiles.widths[0] = main.width;
  target.tiles.heights[0] = main.height;
  if (!CreateLayerTexture(engine, main.width, main.height, target.tiles.textures[0])) return ShowVramFailure(engine);
  return 0;
}

// The tile grid of the target, or a refusal told to the user.
bool LayOutTarget(Engine& engine, const LayerUploadArgs& args, LayerTiles& tiles) {
  const GpuRendererState& state = Gpu(engine);
  const EngineSettings& settings = engine.core.settings;
  const TileLayout layout = LayTiles(args.width, args.height,
                                     {state.max_texture_width, settings.texture_tile_max_width, args.width_cap},
                                     {state.max_texture_height, settings.texture_tile_max_height, args.height_cap});
  switch (layout.status) {
    case TileLayoutStatus::kOk:
      break;
    case TileLayoutStatus::kTooManyColumns:
      ShowMessageF(engine, std::nullopt, "TXNUM Overflow Error.");
      return false;
    case TileLayoutStatus::kTooManyRows:
      ShowMessageF(engine, std::string_view(""), "TYNUM Overflow Error. SX = %d, SY = %d, mRest = %d",
                   static_cast<int64_t>(args.width), static_cast<int64_t>(args.height),
                   static_cast<int64_t>(layout.rows.rest));
      return false;
    case TileLayoutStatus::kTooManyTiles:
      ShowMessageF(engine, std::string_view(""), "TXNUM x TYNUM Overflow Error. SX = %d, SY = %d, TXNUM = %d, TYNUM = %d",
                   static_cast<int64_t>(args.width), static_cast<int64_t>(args.height),
                   static_cast<int64_t>(layout.columns.count), static_cast<int64_t>(layout.rows.count));
      return false;
  }
  tiles.columns = static_cast<uint8_t>(layout.columns.count);
  tiles.rows = static_cast<uint8_t>(layout.rows.count);
  tiles.widths = layout.columns.sizes;
  tiles.heights = layout.rows.sizes;
  return true;
}

// Compares pixel counts, not sides, because rows are read one after another at the target's width:
// a 400 x 300 source covers a 300 x 400 target, 120000 pixels each. The products are 64-bit so
// that large sizes do not overflow.
bool SourceCoversTarget(const LayerUploadArgs& args) {
  if (args.source == nullptr || !HoldsPixelsOfItsSize(*args.source)) return false;
  const int64_t have = static_cast<int64_t>(args.source->width) * args.source->height;
  return have >= static_cast<int64_t>(args.width) * args.height;
}

}  // namespace

gpu::GpuFormat LayerTextureFormat(const Engine& engine) {
  return engine.core.settings.texture_format == TextureFormat::kA4R4G4B4 ? gpu::GpuFormat::kA4R4G4B4
                                                                        : gpu::GpuFormat::kA8R8G8B8;
}

int UploadLayerTextures(Engine& engine, CgRecord& record, int32_t width_cap, int32_t height_cap) {
  LayerUploadArgs& args = Gpu(engine).upload;
  args.width = record.width;
  args.height = record.height;
  args.half_width = static_cast<float>(record.width) / 2;
  args.half_height = static_cast<float>(record.height) / 2;
  args.width_cap = width_cap;
  args.height_cap = height_cap;
  args.source = &record;
  args.target = &record;
  return BuildLayerTextures(engine, TextureBuildMode::kCut);
}

int BuildLayerTextures(Engine& engine, TextureBuildMode mode) {
  GpuRendererState& state = Gpu(engine);
  const LayerUploadArgs args = state.upload;
  if (state.device == nullptr || args.target == nullptr) return -1;
  CgRecord& target = *args.target;
  LayerTiles& tiles = target.tiles;
  if (mode == TextureBuildMode::kCut) {
    // The old handles must be released before new textures are written into their slots. If a
    // later step fails, the CG is left with none or only some of its textures.
    ReleaseLayerTextures(engine, target);
    if (IsEmoteTarget(engine, target)) {
      if (BuildEmoteTexture(engine, target) != 0) return -1;
    } else {
      // The source's rows are read with the target's width as stride.
      if (!SourceCoversTarget(args)) return -1;
      if (!LayOutTarget(engine, args, tiles)) return -1;
    }
  } else if (!SourceCoversTarget(args)) {
    return -1;
  }
  // An E-mote target takes no pixels here, so filling one only checks the source and returns 0.
  if (!IsEmoteTarget(engine, target)) {
    int32_t top = 0;
    for (int ty = 0; ty < tiles.rows; ++ty) {
      const int32_t tile_height = tiles.heights[static_cast<size_t>(ty)];
      int32_t left = 0;
      for (int tx = 0; tx < tiles.columns; ++tx) {
        const int32_t tile_width = tiles.widths[static_cast<size_t>(tx)];
        // Slots run row by row: with 3 columns, tile 1 of row 2 is slot 1 + 2 * 3 = 7.
        gpu::GpuTexture& texture = tiles.textures[static_cast<size_t>(tx + ty * tiles.columns)];
        if (!GrowScratch(engine, static_cast<size_t>(tile_width) * static_cast<size_t>(tile_height) * kTexelBytes)) {
          return -1;
        }
        CopyTileToScratch(args, left, top, tile_width, tile_height, state.tile_scratch.data());
        if (mode == TextureBuildMode::kCut && !CreateLayerTexture(engine, tile_width, tile_height, texture)) {
          return ShowVramFailure(engine);
        }
        // When filling, an empty slot is skipped, but left still advances, so later tiles read
        // their own part of the source.
        if (texture) FillTexture(engine, texture, tile_width, tile_height, state.tile_scratch.data());
        left += tile_width;
      }
      top += tile_height;
    }
  }
  // An early return above leaves these fields as they were. The caps are stored so that
  // RefreshTreeTextures can cut the CG again under the same limits.
  if (mode == TextureBuildMode::kCut) {
    target.width = args.width;
    target.height = args.height;
    target.allocated_width = args.width;
    target.allocated_height = args.height;
    tiles.width_cap = args.width_cap;
    tiles.height_cap = args.height_cap;
    // The cast drops the half pixel: an uploaded width of 301 gives 150.5 and a centre of 150.
    target.centre_x = static_cast<int64_t>(args.half_width);
    target.centre_y = static_cast<int64_t>(args.half_height);
  }
  return 0;
}

// Clears every slot, not just those of the current grid. Counts, sizes and caps stay, and a later
// upload of the tree reads the caps. Without a device the handles are only forgotten.
void ReleaseLayerTextures(Engine& engine, CgRecord& record) {
  gpu::GpuDevice* device = Gpu(engine).device.get();
  for (gpu::GpuTexture& texture : record.tiles.textures) {
    if (texture && device != nullptr) device->Release(texture);
    texture = {};
  }
}

// Only a failed upload gives -1; it stops the whole walk and leaves the textures already rebuilt
// in place. A child without a record, or a textured one without pixels, ends the walk of its own
// group with 0, so its later siblings are not visited.
int RefreshTreeTextures(Engine& engine, ObjectNode* group, TreeTextureAction action) {
  const CgRecord* group_record = CgRecordOf(group);
  if (group_record == nullptr || group_record->pixels == nullptr) return 0;
  for (ObjectNode* child = group->first_child; child != nullptr; child = child->next_sibling) {
    CgRecord* record = CgRecordOf(child);
    if (record == nullptr) return 0;
    if (child->group && RefreshTreeTextures(engine, child, action) != 0) return -1;
    if (record->kind == CgKind::kSoftware) continue;
    if (record->pixels == nullptr) return 0;
    if (action == TreeTextureAction::kRelease) {
      ReleaseLayerTextures(engine, *record);
    } else if (UploadLayerTextures(engine, *record, record->tiles.width_cap, record->tiles.height_cap) != 0) {
      return -1;
    }
  }
  return 0;
}

// The result can be dropped because the release action never produces -1.
void ReleaseMainTreeTextures(Engine& engine) {
  RefreshTreeTextures(engine, engine.windows.windows[0].shown_group, TreeTextureAction::kRelease);
}

int UploadMainTreeTextures(Engine& engine) {
  return RefreshTreeTextures(engine, engine.windows.windows[0].shown_group, TreeTextureAction::kUpload);
}

// Rewrites whole tiles from the top-left corner and does not blend: pasting 100 x 50 onto a single
// 256 x 256 tile leaves everything outside that area transparent. The destination keeps its own
// size, grid and centre.
int PasteSprite(Engine& engine, const PasteParameters& parameters, ObjectNode* source, ObjectNode* destination) {
  const CgRecord* from = CgRecordOf(source);
  CgRecord* into = CgRecordOf(destination);
  if (from == nullptr || into == nullptr) return -1;
  LayerUploadArgs& args = Gpu(engine).upload;
  args.width = parameters.width;
  args.height = parameters.height;
  args.half_width = parameters.centre_x;
  args.half_height = parameters.centre_y;
  args.width_cap = into->tiles.width_cap;
  args.height_cap = into->tiles.height_cap;
  args.source = from;
  args.target = into;
  return BuildLayerTextures(engine, TextureBuildMode::kFill);
}

}  // namespace qv
