// Drawing the textured and E-mote CGs of a layer tree on the 3D device:
// each tile a quad with the CG's opacity, placement and blend mode; rule
// masks through the effect's passes; an E-mote CG's player rendered into
// its texture first.
#include <cmath>
#include <numbers>
#include <string>

#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "cg/gpu/gpu_renderer.h"
#include "cg/gpu/layer_quads.h"
#include "core/engine.h"
#include "core/object_paths.h"
#include "core/object_tree.h"
#include "platform/software_gpu/gpu_helpers.h"

namespace qv {
namespace {

namespace gpu = platform::gpu;

using gpu::BlendFactor;
using gpu::BlendOp;
using gpu::TextureOp;
using gpu::TextureStageState;

// Mid grey with alpha 0, so the parts of the texture the player does not cover stay transparent.
constexpr uint32_t kEmoteClearColour = 0x00808080;
// The vertex colour of modes that ignore the opacity: opaque black whatever the record holds.
constexpr uint32_t kNoStateColour = 0xFF000000;

GpuRendererState& Gpu(Engine& engine) { return engine.cg->renderer; }

// While E-mote is not bound, an E-mote CG is placed and drawn like a textured one.
bool IsEmoteLayer(const Engine& engine, const CgRecord& record) {
  return record.kind == CgKind::kEmote && engine.cg->renderer.emote.enabled != 0;
}

// --- blend modes -----------------------------------------------------------

struct StageOp {
  // The default is a switched-off stage, for which SetStage sets no arguments.
  TextureOp op = TextureOp::kDisable;
  uint32_t arg1 = gpu::kArgTexture;
  uint32_t arg2 = gpu::kArgCurrent;
};

// What the device's texture factor holds for a mode: left as it was, the opacity in its alpha, or
// opaque white.
enum class TextureFactor : uint8_t { kUnchanged, kOpacityAlpha, kOpaqueWhite };
// Stage 1 keeps the mask tile bound by DrawLayerD3D, or gets one of the two constant textures in
// its place.
enum class StageOneTexture : uint8_t { kKept, kWhite, kBlack };

// The fixed-function states of one blend mode.
struct ModeStates {
  TextureFactor factor = TextureFactor::kUnchanged;
  StageOp colour0, alpha0;
  StageOp colour1, alpha1;
  StageOneTexture stage1_texture = StageOneTexture::kKept;
  BlendFactor source = BlendFactor::kSrcAlpha;
  BlendFactor destination = BlendFactor::kInvSrcAlpha;
  BlendOp op = BlendOp::kAdd;
  bool normal = false;  // mode 0's stage 1 alpha and stage 2 steps
};

constexpr StageOp kDisable{};
constexpr StageOp Select(uint32_t arg) { return {TextureOp::kSelectArg1, arg, gpu::kArgCurrent}; }
constexpr StageOp Modulate(uint32_t a, uint32_t b) { return {TextureOp::kModulate, a, b}; }
// Mixes by the alpha of the stage before: current * alpha + b * (1 - alpha). At alpha 0 only b is
// left, so b is chosen as the colour that leaves the target unchanged.
constexpr StageOp BlendCurrent(uint32_t b) { return {TextureOp::kBlendCurrentAlpha, gpu::kArgCurrent, b}; }

constexpr uint32_t kTex = gpu::kArgTexture, kDif = gpu::kArgDiffuse, kCur = gpu::kArgCurrent,
                   kTf = gpu::kArgTFactor;

// Modes without a row set no state of their own.
const ModeStates* StatesOfMode(uint8_t mode) {
  // The opacity comes in through the texture factor's alpha, not the vertex colour: source alpha
  // is texture alpha times opacity, and the target keeps the remaining share.
  static const ModeStates kNormal{TextureFactor::kOpacityAlpha, Select(kTex), Modulate(kTex, kTf), Select(kTex),
                                  Modulate(kTex, kTf), StageOneTexture::kKept, BlendFactor::kSrcAlpha,
                                  BlendFactor::kInvSrcAlpha, BlendOp::kAdd, true};
  // The target is kept whole and the source, weighted by its alpha, is added to it.
  static const ModeStates kAdd{TextureFactor::kUnchanged, Select(kTex), Modulate(kTex, kDif), kDisable, kDisable,
                               StageOneTexture::kKept, BlendFactor::kSrcAlpha, BlendFactor::kOne, BlendOp::kAdd};
  // The reversed subtraction takes the weighted source away from the target; the plain one would
  // do the opposite.
  static const ModeStates kSubtract{TextureFactor::kUnchanged, Modulate(kDif, kTex), Modulate(kDif, kTex), kDisable,
                                    kDisable, StageOneTexture::kKept, BlendFactor::kSrcAlpha, BlendFactor::kOne,
                                    BlendOp::kRevSubtract};
  // The target is multiplied by the source colour. Stage 1 first fades that colour to white by its
  // alpha, as blending itself does not look at alpha here; a transparent texel becomes white and
  // leaves the target as it is.
  static const ModeStates kMultiply{TextureFactor::kOpaqueWhite, Modulate(kDif, kTex), Modulate(kDif, kTex),
                                    BlendCurrent(kTex), Select(kCur), StageOneTexture::kWhite, BlendFactor::kZero,
                                    BlendFactor::kSrcColor, BlendOp::kAdd};
  // Gives source * (1 - target) + target. Black is the colour without effect, so stage 1 fades to
  // the black texture.
  static const ModeStates kScreen{TextureFactor::kUnchanged, Modulate(kTex, kDif), Modulate(kTex, kDif),
                                  BlendCurrent(kTex), Select(kCur), StageOneTexture::kBlack,
                                  BlendFactor::kInvDestColor, BlendFactor::kOne, BlendOp::kAdd};
  // The larger value of each channel wins. The opacity darkens the source through the vertex
  // colour, and at 0 the black source changes nothing.
  static const ModeStates kLighten{TextureFactor::kUnchanged, Modulate(kTex, kDif), Modulate(kTex, kDif), kDisable,
                                   kDisable, StageOneTexture::kKept, BlendFactor::kOne, BlendFactor::kOne,
                                   BlendOp::kMax};
  // The smaller value of each channel wins, so stage 1 fades the source to the factor's opaque
  // white, which never lowers the target.
  static const ModeStates kDarken{TextureFactor::kOpaqueWhite, Modulate(kTex, kDif), Modulate(kTex, kDif),
                                  BlendCurrent(kTf), Select(kCur), StageOneTexture::kKept, BlendFactor::kOne,
                                  BlendFactor::kOne, BlendOp::kMin};
  // Gives source * (1 - target) + target * (1 - source): white on white turns black, and a black
  // source leaves the target alone.
  static const ModeStates kExclusion{TextureFactor::kUnchanged, Modulate(kTex, kDif), Modulate(kTex, kDif), kDisable,
                                     kDisable, StageOneTexture::kKept, BlendFactor::kInvDestColor,
                                     BlendFactor::kInvSrcColor, BlendOp::kAdd};
  switch (mode) {
    case 0: return &kNormal;
    case 1: return &kAdd;
    case 2: return &kSubtract;
    case 3: return &kMultiply;
    case 5: return &kScreen;
    case 6: return &kLighten;
    case 7: return &kDarken;
    case 9: return &kExclusion;
    default: return nullptr;
  }
}

// The modes whose vertex colour carries the opacity (98 and 100 are values
// the byte can hold, and count with them).
bool ColourCarriesOpacity(uint8_t mode) {
  switch (mode) {
    case 0: case 1: case 2: case 3: case 5: case 6: case 7: case 9: case 98: case 100: return true;
    default: return false;
  }
}

bool Ok(gpu::GpuResult result) { return gpu::Succeeded(result); }

// Sets one stage's colour or alpha half and stops at the first state the device refuses.
bool SetStage(gpu::GpuDevice& device, uint32_t stage, bool colour, const StageOp& op) {
  const TextureStageState op_state = colour ? TextureStageState::kColorOp : TextureStageState::kAlphaOp;
  const TextureStageState arg1 = colour ? TextureStageState::kColorArg1 : TextureStageState::kAlphaArg1;
  const TextureStageState arg2 = colour ? TextureStageState::kColorArg2 : TextureStageState::kAlphaArg2;
  if (op.op == TextureOp::kDisable) return Ok(device.SetTextureStageState(stage, op_state, 0));
  return Ok(device.SetTextureStageState(stage, arg1, op.arg1)) && Ok(device.SetTextureStageState(stage, arg2, op.arg2)) &&
         Ok(device.SetTextureStageState(stage, op_state, static_cast<uint32_t>(op.op)));
}

// False when a state could not be set.
bool SetModeStates(Engine& engine, const ModeStates& states, uint8_t opacity) {
  GpuRendererState& gpu_state = Gpu(engine);
  gpu::GpuDevice& device = *gpu_state.device;
  // Only the alpha byte is filled: opacity 128 gives 0x80000000. The normal mode reads the factor
  // for alpha alone.
  if (states.factor == TextureFactor::kOpacityAlpha &&
      !Ok(device.SetRenderState(gpu::RenderState::kTextureFactor, static_cast<uint32_t>(opacity) << 24))) {
    return false;
  }
  if (states.factor == TextureFactor::kOpaqueWhite && !Ok(device.SetRenderState(gpu::RenderState::kTextureFactor, 0xFFFFFFFF))) {
    return false;
  }
  if (!SetStage(device, 0, true, states.colour0) || !SetStage(device, 0, false, states.alpha0)) return false;
  // Replaces the mask tile that DrawLayerD3D has just bound to stage 1, so this has to run after
  // that binding. The passes get their mask through the effect's own parameters instead.
  if (states.stage1_texture == StageOneTexture::kWhite) device.SetTexture(1, gpu_state.white_texture);
  if (states.stage1_texture == StageOneTexture::kBlack) device.SetTexture(1, gpu_state.black_texture);
  if (!SetStage(device, 1, true, states.colour1)) return false;
  if (states.normal) {
    // Stage 1's alpha is made a product and then switched off again;
    // stage 2 ends the cascade.
    if (!SetStage(device, 1, false, Modulate(kTex, kTf)) || !SetStage(device, 1, false, kDisable) ||
        !SetStage(device, 2, true, kDisable)) {
      return false;
    }
  } else if (!SetStage(device, 1, false, states.alpha1)) {
    return false;
  }
  return Ok(device.SetRenderState(gpu::RenderState::kSrcBlend, static_cast<uint32_t>(states.source))) &&
         Ok(device.SetRenderState(gpu::RenderState::kDestBlend, static_cast<uint32_t>(states.destination))) &&
         Ok(device.SetRenderState(gpu::RenderState::kBlendOp, static_cast<uint32_t>(states.op)));
}

// --- placement ---------------------------------------------------------------

LayerPlacement PlacementOf(const Engine& engine, const CgRecord& record) {
  // The record keeps its values in hundredths: x100 of 12345 becomes 123.45, and a scale of 10000
  // becomes 100.0.
  LayerPlacement placement;
  placement.centre_x = static_cast<float>(record.centre_x) / 100.0f;
  placement.centre_y = static_cast<float>(record.centre_y) / 100.0f;
  // Position, scale and angle were already applied when the player was rendered into the texture;
  // using them on the quad as well would apply them twice.
  if (IsEmoteLayer(engine, record)) return placement;
  placement.x = static_cast<float>(record.x100) / 100.0f;
  placement.y = static_cast<float>(record.y100) / 100.0f;
  placement.scale_x = static_cast<float>(record.scale_x) / 100.0f;
  placement.scale_y = static_cast<float>(record.scale_y) / 100.0f;
  for (size_t i = 0; i < placement.angles.size(); ++i) placement.angles[i] = record.angles[i] / 100.0f;
  return placement;
}

// The values from 0 up are the pass numbers given to the effect, so they must follow the order of
// its passes. kNone is never handed to it.
enum class MaskPass : int { kNone = -1, kSecondMask = 0, kSoftRule = 1 };

void SetPassParameters(Engine& engine, MaskPass pass, const CgRecord& record, gpu::GpuTexture tile,
                       gpu::GpuTexture mask_tile) {
  gpu::GpuEffect& effect = *Gpu(engine).effect;
  effect.SetTexture("QV_Texture1", tile);
  effect.SetTexture("QV_Texture2", mask_tile);
  // Divided by 256, so the full opacity of 255 arrives as about 0.996.
  effect.SetFloat("QV_AlphaVal", static_cast<float>(record.opacity) / 256.0f);
  if (pass == MaskPass::kSoftRule) {
    // The division below needs a softness above 0, which DrawLayerD3D checks before it picks this
    // pass.
    const int softness = record.rule_softness;
    // The inner division is in whole numbers: softness 64 gives 256 / 64 + 128 = 132, and progress
    // 100 then gives 13200 / 65536, about 0.2.
    effect.SetFloat("QV_FadeVal", static_cast<float>(record.rule_progress * (256 / softness + 128)) / 65536.0f);
    effect.SetFloat("QV_FadeVal2", static_cast<float>(softness));
  } else {
    effect.SetFloat("QV_FadeVal", static_cast<float>(record.mask2_fade) / 256.0f);
  }
  // Parameters changed between BeginPass and EndPass reach the device only through this call.
  effect.CommitChanges();
}

// Mask tiles are matched to layer tiles by index. A mask with fewer tiles, or no mask, gives an
// empty texture rather than a read past the end.
gpu::GpuTexture TileOf(const CgRecord* record, size_t index) {
  return record != nullptr && index < record->tiles.textures.size() ? record->tiles.textures[index] : gpu::GpuTexture{};
}

// --- E-mote --------------------------------------------------------------------

void RenderEmoteIntoTexture(Engine& engine, CgRecord& record) {
  GpuRendererState& state = Gpu(engine);
  gpu::GpuDevice& device = *state.device;
  const float width = static_cast<float>(engine.windows.windows[0].width);
  const float height = static_cast<float>(engine.windows.windows[0].height);
  gpu::GpuSurface surface;
  // On failure the target is untouched and the layer is drawn with what its texture already holds.
  if (!Ok(device.GetSurfaceLevel(record.tiles.textures[0], 0, &surface))) return;
  device.SetRenderTarget(0, surface);
  device.Clear(gpu::kClearTarget | gpu::kClearZBuffer, kEmoteClearColour, 1.0f, 0);
  // Dividing by 200 turns hundredths into units and halves them: 80000 gives 400. The player is
  // moved by these amounts and the view offset below takes them off again.
  const float p1 = static_cast<float>(record.placement[0]) / 200.0f;
  const float p2 = static_cast<float>(record.placement[1]) / 200.0f;
  SetEmotePosition(engine, record, -p1, p2);
  // Here 10000 is the scale 1.0, unlike the 100.0 of PlacementOf. The player has one scale for
  // both directions, and it comes from scale_x.
  SetEmoteScale(engine, record, static_cast<float>(record.scale_x) / 10000.0f);
  // Hundredths of a degree become radians with the sign turned: 9000 gives 90 degrees, then about
  // -1.571.
  SetEmoteRotation(engine, record, -(record.angles[2] / 100.0f) * std::numbers::pi_v<float> / 180.0f);
  // The offsets count from the window's centre: with a width of 1280, x100 of 64000 and p1 of 0,
  // the first is 640 - 0 - 640 = 0.
  SetEmoteTransforms(engine, static_cast<float>(record.x100) / 100.0f - p1 - width / 2,
                     static_cast<float>(record.y100) / 100.0f - p2 - height / 2, 0, width, height);
  // A player that found no free slot has no pending time; it is drawn but not advanced.
  if (const int slot = EmoteSlotOf(engine, record); slot >= 0) {
    float& pending = state.emote.pending[static_cast<size_t>(slot)];
    if (pending != 0.0f) {
      AdvanceEmotePlayer(engine, record, pending);
      // Cleared once used, so a second drawing before FeedEmoteClocks runs again does not advance
      // the player twice.
      pending = 0.0f;
    }
  }
  DrawEmotePlayer(engine, record);
  // The texture must stop being the target before the quad samples it, and its surface is released
  // only after that.
  device.SetRenderTarget(0, state.back_buffer);
  device.Release(surface);
}

// A mask path resolved and found from the layer root: false when it cannot
// be resolved; `mask` null when it names no CG.
bool FindMask(Engine& engine, const std::string& mask_path, CgRecord*& mask) {
  mask = nullptr;
  // No path is not an error: the layer is drawn without this mask.
  if (mask_path.empty()) return true;
  std::string path;
  const ObjectPathKind kind = ResolveObjectPath(engine, path, mask_path, engine.core.objects.cg_folder, false);
  if (kind == ObjectPathKind::kError) return false;
  mask = CgRecordOf(FindObjectByPath(engine.core.objects.cg.root(), path,
                                     kind == ObjectPathKind::kGroup ? FindMode::kGroup : FindMode::kLeaf));
  return true;
}

}  // namespace

// Walks the children from first to last, so later siblings cover earlier ones. A group without a
// record or pixels draws nothing. Gives -1 when a mask path at this level cannot be resolved,
// which also ends the level.
int DrawLayerTreeD3D(Engine& engine, ObjectNode* group) {
  const CgRecord* group_record = CgRecordOf(group);
  if (group_record == nullptr || group_record->pixels == nullptr) return 0;
  for (ObjectNode* child = group->first_child; child != nullptr; child = child->next_sibling) {
    CgRecord* record = CgRecordOf(child);
    if (record == nullptr) return 0;
    // The group's children are drawn first, so its own picture lies over them. This happens before
    // the group's kind, visibility and opacity are looked at, and the nested call's result is not
    // used.
    if (child->group) DrawLayerTreeD3D(engine, child);
    if (record->kind == CgKind::kSoftware || record->visible == 0 || record->opacity == 0) continue;
    if (record->pixels == nullptr) return 0;
    // The player has to be in the texture before DrawLayerD3D uses that texture for the quads.
    if (IsEmoteLayer(engine, *record) && record->tiles.textures[0]) RenderEmoteIntoTexture(engine, *record);
    CgRecord* mask = nullptr;
    CgRecord* second_mask = nullptr;
    if (!FindMask(engine, record->mask_path, mask) || !FindMask(engine, record->mask2_path, second_mask)) return -1;
    DrawLayerD3D(engine, record, mask, second_mask, 1, record->blend_mode);
  }
  return 0;
}

// Draws one CG tile by tile: the opacity, colour and mask pass are settled once, then each tile
// gets its textures, states and quad. A CG without a first tile, or a missing device, draws
// nothing and gives 0; a refused device call ends the drawing with -1.
int DrawLayerD3D(Engine& engine, CgRecord* record, CgRecord* mask, CgRecord* second_mask, int enable,
                 uint8_t blend_mode) {
  GpuRendererState& state = Gpu(engine);
  if (record == nullptr || !record->tiles.textures[0] || state.device == nullptr) return 0;
  gpu::GpuDevice& device = *state.device;
  const LayerPlacement placement = PlacementOf(engine, *record);
  // An `enable` of 0 draws with opacity 0, whatever the record says.
  const uint8_t opacity = enable == 0 ? 0 : static_cast<uint8_t>(std::clamp<int>(record->opacity, 0, 255));
  // The multiplication copies the opacity into all four bytes: 128 becomes 0x80808080, so colour
  // and alpha are scaled alike.
  const uint32_t colour = ColourCarriesOpacity(blend_mode) ? opacity * 0x01010101u : kNoStateColour;
  // Takes off a shader left from earlier drawing, as the fixed-function stages work only without
  // one. BeginPass below puts the effect's own in place.
  device.SetPixelShader(nullptr);

  MaskPass pass = MaskPass::kNone;
  if (state.effect != nullptr) {
    // The soft rule goes before the second mask when both are there. With a softness of 0 the rule
    // mask is passed over and the second mask, if any, is used.
    if (mask != nullptr && record->rule_softness > 0) {
      pass = MaskPass::kSoftRule;
    } else if (second_mask != nullptr) {
      pass = MaskPass::kSecondMask;
    }
  }
  // A pass is valid only after the effect's Begin, which this function leaves to its callers.
  if (pass != MaskPass::kNone) state.effect->BeginPass(static_cast<uint32_t>(pass));
  const CgRecord* pass_mask = pass == MaskPass::kSoftRule ? mask : second_mask;
  const ModeStates* states = StatesOfMode(blend_mode);

  int result = 0;
  const LayerTiles& tiles = record->tiles;
  // Direct3D 9 has pixel centres at whole coordinates, so half a pixel is taken off to lay texels
  // exactly on pixels.
  float top = placement.y - 0.5f;
  for (int ty = 0; ty < tiles.rows && result == 0; ++ty) {
    float left = placement.x - 0.5f;
    float bottom = top;
    for (int tx = 0; tx < tiles.columns; ++tx) {
      // Tiles are stored row by row: with 3 columns, column 1 of row 2 is 1 + 2 * 3 = 7.
      const size_t index = static_cast<size_t>(tx + ty * tiles.columns);
      float right = left;
      // `right` and `bottom` receive the quad's edges. The next tile and the next row start from
      // them, so neighbours share an edge without a gap.
      const TileQuad quad = BuildTileQuad(placement, left, top, tiles.widths[static_cast<size_t>(tx)],
                                          tiles.heights[static_cast<size_t>(ty)], colour, right, bottom);
      const gpu::GpuTexture mask_tile = pass != MaskPass::kNone ? TileOf(pass_mask, index) : gpu::GpuTexture{};
      // All three stages are bound for every tile, so nothing stays from the layer before; an
      // empty mask tile clears stage 1.
      if (!Ok(device.SetTexture(2, {})) || !Ok(device.SetTexture(0, tiles.textures[index])) ||
          !Ok(device.SetTexture(1, mask_tile))) {
        result = -1;
        break;
      }
      // A mode without a row is drawn with the states the device was last given.
      if (states != nullptr && !SetModeStates(engine, *states, opacity)) {
        result = -1;
        break;
      }
      if (pass != MaskPass::kNone) SetPassParameters(engine, pass, *record, tiles.textures[index], mask_tile);
      // Two triangles in a strip use the quad's four corners, passed straight from memory without
      // a vertex buffer.
      if (!Ok(device.DrawPrimitiveUP(gpu::PrimitiveType::kTriangleStrip, 2, quad.data(), sizeof(gpu::QuadVertex)))) {
        result = -1;
        break;
      }
      left = right;
    }
    top = bottom;
  }
  // Errors leave the loops through `result` instead of returning, so a pass that was begun is
  // always ended.
  if (pass != MaskPass::kNone) state.effect->EndPass();
  return result;
}

// Sets up a perspective view in which one unit on the plane z = 0 is one pixel of the given size,
// moved by the offsets and turned by `degrees`.
void SetEmoteTransforms(Engine& engine, float x_offset, float y_offset, float degrees, float width, float height) {
  gpu::GpuDevice* device = Gpu(engine).device.get();
  if (device == nullptr) return;
  // A size of 0 would divide by zero in the projection.
  if (height == 0 || width == 0) {
    width = 1;
    height = 1;
  }
  const gpu::Matrix4 world = gpu::MatrixRotationZ(-degrees * std::numbers::pi_v<float> / 180.0f);
  // The eye stands half the height in front of the plane z = 0 and looks straight at it, so that
  // plane has a depth of height / 2.
  gpu::Matrix4 view = gpu::MatrixLookAtLH({-0.5f - x_offset, 0.5f - y_offset, height / 2},
                                          {-0.5f - x_offset, 0.5f - y_offset, height / 2 - 1}, {0, -1, 0});
  // Mirrors x alone; the shift by the offset sits in another row of the matrix and keeps its sign.
  view.m[0][0] = -view.m[0][0];
  gpu::Matrix4 projection;
  // With these entries x is scaled by height / width and then divided by the depth. For 1280 by
  // 720, x 640 becomes 360, and 360 / 360 = 1 is exactly the picture's edge.
  projection.m[0][0] = height / width;
  projection.m[2][3] = 1;
  projection.m[3][3] = 0;
  device->SetTransform(gpu::TransformKind::kWorld, world);
  device->SetTransform(gpu::TransformKind::kView, view);
  device->SetTransform(gpu::TransformKind::kProjection, projection);
}

}  // namespace qv
