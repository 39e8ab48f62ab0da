// CG (1): creates a CG and sets its display attributes, keyword by keyword
// in a fixed order, then tells the compositor what changed.
#include "cg/cg_commands.h"

#include <algorithm>
#include <string>

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "base/wrap_int.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_record.h"
#include "cg/gpu/gpu_renderer.h"
#include "cg/gpu/layer_textures.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/script_state.h"

namespace qv {
namespace {

// Keyword ids of CG.
enum CgKeyword : int {
  kName = 0,
  kNumber = 1,
  kVisible = 2,
  kOpacity = 3,
  kX = 4,
  kY = 5,
  kPriority = 6,
  kSaturation = 7,
  kTone = 8,
  kWidth = 9,
  kHeight = 10,
  kTextureUpload = 25,
  kCaptureLayer = 26,
  kGpuFrame = 27,
  kX100 = 28,
  kY100 = 29,
  kScaleX = 30,
  kScaleY = 31,
  kAngle1 = 32,
  kCentreX = 35,
  kCentreY = 36,
  kPlacement1 = 37,
  kSaturation2 = 40,
  kTone2 = 41,
  kMask2Option = 42,
  kMask2Path = 43,
  kMask2Fade = 44,
  kResizeOption = 45,
  kImageFile = 46,
  kShareCg = 47,
  kMaskCg = 48,
  kRuleProgress = 50,
  kMaskPath = 51,
  kMaskNumber = 52,
  kRuleSoftness = 53,
  kBlendMode = 54,
  kUserValue1 = 56,
  kUserValue2 = 57,
};

constexpr int64_t kMaxTone = 0x1000000;
// The tile caps of a CG the command uploads.
constexpr int32_t kCommandTileWidthCap = 512;
constexpr int32_t kCommandTileHeightCap = 256;
constexpr int64_t kNoPriority = -1;

// One run of the command: the CG it works on and whether anything visible
// changed.
struct CgRun {
  Engine& engine;
  ObjectNode* node = nullptr;
  CgRecord* record = nullptr;
  bool changed = false;
  bool new_group = false;  // made by this run with its canvas size

  bool IsGroup() const { return node->group; }
};

std::string_view CommandNameOf(const Engine& engine) { return CommandName(engine.script->commands, kCommandCg); }

int Fail(Engine& engine, MessageNumber number) {
  ShowScriptErrorF(engine, number, StopRun::kYes, CommandNameOf(engine));
  return -1;
}

int FailWithPath(Engine& engine, MessageNumber number, std::string_view path) {
  ShowScriptErrorF(engine, number, StopRun::kYes, CommandNameOf(engine), path);
  return -1;
}

// --- operators on record fields -------------------------------------------

// Each stores the result in the field's own width and says whether the
// field changed.
template <typename Field>
bool Store(Field& field, int64_t value) {
  const Field old = field;
  field = static_cast<Field>(value);
  return field != old;
}

template <typename Field>
bool Operate(const ArgSlot& arg, Field& field) {
  return Store(field, ApplyAssignOp(arg.descriptor.assign_op, field, arg.value));
}

template <typename Field>
bool OperateClamped(const ArgSlot& arg, Field& field, int64_t min, int64_t max) {
  return Store(field, ApplyAssignOpClamped(arg.descriptor.assign_op, field, arg.value, min, max));
}

// Applies keyword `keyword`'s operator when it is given; a change of the
// field marks the run changed.
template <typename Field>
void OperateIfGiven(CgRun& run, int keyword, Field& field) {
  if (const ArgSlot* arg = FindArg(run.engine, keyword)) run.changed |= Operate(*arg, field);
}

template <typename Field>
void ClampIfGiven(CgRun& run, int keyword, Field& field, int64_t min, int64_t max) {
  if (const ArgSlot* arg = FindArg(run.engine, keyword)) run.changed |= OperateClamped(*arg, field, min, max);
}

// A path buffer of the record holds at most kCgMaskPathLimit bytes; a
// longer text is cut, never in the middle of a double-byte character.
void CopyMaskPath(std::string& field, std::string_view text) {
  field.assign(text.substr(0, SjisCutLength(text, kCgMaskPathLimit)));
}

// The invalidation of a CG's whole area: a group carries its own dirty
// rectangle up, a leaf adds its area to its ancestors.
void InvalidateCg(CgRun& run) {
  if (run.IsGroup()) {
    InvalidateLayerDirtyRect(run.engine, run.node);
  } else {
    InvalidateLayer(run.engine, run.node);
  }
}

// --- creating a CG that does not exist yet --------------------------------

// The record a new leaf shares (keyword 47). Null when the text is empty
// (quietly) or names no CG with a record (after 101250); -1 in `result`
// either way, 0 when found.
CgRecord* FindSharedRecord(Engine& engine, int& result) {
  result = -1;
  const std::string_view text = ArgText(engine, kShareCg);
  if (text.empty()) return nullptr;
  CgName shared;
  if (!ResolveCgName(engine, text, shared)) return nullptr;
  shared.kind = ObjectPathKind::kLeaf;
  // A node without a record cannot be shared; that covers a CG naming
  // itself, which has none yet.
  CgRecord* record = CgRecordOf(FindCgNode(engine, shared));
  if (record == nullptr) {
    FailWithPath(engine, kCgMissingMessage, shared.path);
    return nullptr;
  }
  result = 0;
  return record;
}

// Makes the missing CG of `name`. 0 with run.node set, or with run.node
// still null when there is nothing to do (the command returns 0); -1 after
// an error.
[[nodiscard]] int CreateMissingCg(CgRun& run, const CgName& name, int64_t priority, int64_t width, int64_t height) {
  Engine& engine = run.engine;
  const bool file = HasArg(engine, kImageFile);
  const bool share = HasArg(engine, kShareCg);
  if (name.kind == ObjectPathKind::kGroup) {
    if (file || share) return Fail(engine, kSourceForGroupMessage);
    if (width == -1 || height == -1 || priority == kNoPriority) return 0;
    run.record = CgCreateBlank(engine, name.path, width, height, priority);
    ObjectNode* node = FindCgNode(engine, name);
    if (run.record == nullptr) {
      // A group whose record or canvas was not obtained leaves the tree
      // again: no later walk meets a half-made group.
      if (node != nullptr) CgNodeFree(engine, *node);
      return -1;
    }
    run.node = node;
    run.new_group = true;
    return 0;
  }

  if (!file && !share) {
    const bool missing_is_error = engine.script->declare.command_switches[kCommandCg] != 0;
    return missing_is_error ? FailWithPath(engine, kCgMissingNoSourceMessage, name.path) : 0;
  }
  if (priority == kNoPriority) return Fail(engine, kNoPriorityMessage);
  ObjectNode* node = CreateObjectAtPath(engine, engine.core.objects.cg, name.path, false, priority);
  if (node == nullptr) return -1;
  int result = 0;
  if (file) {
    run.record = AttachNewCgRecord(engine, node);
    if (run.record == nullptr) result = -1;
  } else {
    run.record = ShareCgRecord(node, FindSharedRecord(engine, result));
  }
  if (run.record == nullptr) {
    // Every layer node carries a record; one that got none leaves again.
    UnlinkChildNode(node);
    return -1;
  }
  run.node = node;
  return result;
}

// --- image, mask and mask path --------------------------------------------

[[nodiscard]] int LoadImage(CgRun& run) {
  if (!HasArg(run.engine, kImageFile)) return 0;
  if (run.IsGroup()) return Fail(run.engine, kSourceForGroupMessage);
  InvalidateLayer(run.engine, run.node);
  if (CgLoadImage(run.engine, *run.record, ArgText(run.engine, kImageFile)) != 0) {
    run.engine.run.flags.quit = true;
    return -1;
  }
  run.changed = true;
  return 0;
}

// Keyword 48: the mask CG's B byte becomes this CG's A byte. The mask may
// be this very CG or share its buffer: each pixel reads only its own B byte
// and writes only its own A byte, so the source is never overwritten
// before it is read.
[[nodiscard]] int ApplyMaskCg(CgRun& run) {
  Engine& engine = run.engine;
  const std::string_view text = ArgText(engine, kMaskCg);
  if (text.empty()) return 0;
  CgName mask_name;
  if (!ResolveCgName(engine, text, mask_name)) return -1;
  mask_name.kind = ObjectPathKind::kLeaf;
  const CgRecord* mask = CgRecordOf(FindCgNode(engine, mask_name));
  if (mask == nullptr) return 0;
  CgRecord& record = *run.record;
  if (mask->width != record.width || mask->height != record.height) {
    ShowMessageText(engine, std::nullopt, BuiltinText("レイヤ画像とマスクレイヤ画像のサイズが異なります。"));
    engine.run.flags.quit = true;
    return -1;
  }
  if (!HoldsPixelsOfItsSize(record) || !HoldsPixelsOfItsSize(*mask)) return 0;
  const uint8_t* source = mask->own_buffer.get();
  uint8_t* target = record.own_buffer.get();
  const size_t count = static_cast<size_t>(record.width) * static_cast<size_t>(record.height);
  for (size_t i = 0; i < count; ++i) target[i * kBytesPerPixel + kAlphaByte] = source[i * kBytesPerPixel + kBlueByte];
  record.has_transparency = 1;
  // A tone-adjusted copy made from the old alpha would hide the new one.
  CgDropFilteredCopy(record);
  return 0;
}

void CopyMaskPathKeywords(CgRun& run) {
  if (!HasArg(run.engine, kMaskPath)) return;
  std::string path(ArgText(run.engine, kMaskPath));
  if (HasArg(run.engine, kMaskNumber)) path.append(".").append(std::to_string(ArgValue(run.engine, kMaskNumber)));
  CopyMaskPath(run.record->mask_path, path);
}

// --- visibility, opacity, position, tone, saturation ----------------------

// Moves the CG to a new position. The old area is invalidated first,
// except while the GPU alone draws the main window.
void MoveTo(CgRun& run, int64_t& position, int64_t& position100, int64_t new_position, int64_t new_position100) {
  if (new_position == position && new_position100 == position100) return;
  if (run.engine.render.mode.gpu_only.load() == 0) InvalidateLayer(run.engine, run.node);
  position = new_position;
  position100 = new_position100;
  run.changed = true;
}

void ApplyLookAndPosition(CgRun& run) {
  Engine& engine = run.engine;
  CgRecord& record = *run.record;
  if (const ArgSlot* arg = FindArg(engine, kVisible)) {
    if (static_cast<uint8_t>(arg->value) != record.visible) {
      InvalidateLayer(engine, run.node);
      record.visible = static_cast<uint8_t>(arg->value);
      run.changed = true;
    }
  }
  if (const ArgSlot* arg = FindArg(engine, kOpacity)) {
    if (OperateClamped(*arg, record.opacity, 0, kFullWeight)) {
      InvalidateLayer(engine, run.node);
      run.changed = true;
    }
  }
  if (const ArgSlot* arg = FindArg(engine, kX)) {
    const int64_t x = ApplyAssignOp(arg->descriptor.assign_op, record.x, arg->value);
    MoveTo(run, record.x, record.x100, x, WrapMul(x, 100));
  }
  if (const ArgSlot* arg = FindArg(engine, kX100)) {
    const int64_t x100 = ApplyAssignOp(arg->descriptor.assign_op, record.x100, arg->value);
    MoveTo(run, record.x, record.x100, x100 / 100, x100);
  }
  if (const ArgSlot* arg = FindArg(engine, kY)) {
    // Y keeps 32 bits, and its hundredths are computed in 32 bits too.
    const int32_t y = static_cast<int32_t>(ApplyAssignOp(arg->descriptor.assign_op, record.y, arg->value));
    const int32_t y100 = static_cast<int32_t>(static_cast<uint32_t>(y) * 100u);
    MoveTo(run, record.y, record.y100, y, y100);
  }
  if (const ArgSlot* arg = FindArg(engine, kY100)) {
    const int64_t y100 = ApplyAssignOp(arg->descriptor.assign_op, record.y100, arg->value);
    MoveTo(run, record.y, record.y100, y100 / 100, y100);
  }
  ClampIfGiven(run, kTone, record.tone, 0, kMaxTone);
  ClampIfGiven(run, kSaturation, record.saturation, 0, kFullWeight);
}

// --- canvas sizes ---------------------------------------------------------

// Keyword 9 or 10 on an existing group: the new size is stored, and once
// both sizes are positive the canvas is made anew, cleared, and its
// children composed into it again.
[[nodiscard]] int ResizeGroupCanvas(CgRun& run, int32_t CgRecord::*dimension, int64_t value) {
  Engine& engine = run.engine;
  CgRecord& record = *run.record;
  InvalidateLayerDirtyRect(engine, run.node);
  const int32_t old_value = record.*dimension;
  record.*dimension = static_cast<int32_t>(value);
  if (record.width <= 0 || record.height <= 0) return 0;
  record.whole_area = 1;
  record.rect_valid = 1;
  record.dirty_rect = WholeImageRect(record);
  // The allocator hands the buffer out zero-filled: the cleared canvas.
  PixelBuffer canvas = CgAllocPixels(engine, record.width, record.height, nullptr);
  if (canvas == nullptr) {
    // The size must keep matching the buffer the record still has.
    record.*dimension = old_value;
    return -1;
  }
  CgSetPixels(record, std::move(canvas), record.width, record.height);
  InvalidateLayerDirtyRect(engine, run.node);
  CgRecompositeAll(engine, run.node);
  return 0;
}

// The loaded image in the top-left corner of a canvas of width x height,
// the rest opaque black.
[[nodiscard]] int FitLoadedImage(CgRun& run, int64_t width, int64_t height) {
  Engine& engine = run.engine;
  CgRecord& record = *run.record;
  InvalidateLayer(engine, run.node);
  PixelBuffer canvas = CgAllocPixels(engine, width, height, nullptr);
  if (canvas == nullptr) return -1;
  // The allocator refused negative sizes, widths over 8192 and every
  // buffer over 1 GiB, so both fit 32 bits (only with a width of 0 can the
  // height be cut, and then there are no pixels at all).
  const auto canvas_width = static_cast<int32_t>(width);
  const auto canvas_height = static_cast<int32_t>(height);
  uint8_t* pixels = canvas.get();
  const size_t count = static_cast<size_t>(canvas_width) * static_cast<size_t>(std::max(canvas_height, 0));
  // Opaque black; B, G, R are already 0.
  for (size_t i = 0; i < count; ++i) pixels[i * kBytesPerPixel + kAlphaByte] = 255;
  if (HoldsPixelsOfItsSize(record)) {
    const int32_t columns = std::min(canvas_width, record.width);
    const int32_t rows = std::min(canvas_height, record.height);
    const uint8_t* image = record.own_buffer.get();
    for (int32_t y = 0; y < rows; ++y) {
      std::copy_n(image + static_cast<size_t>(y) * record.width * kBytesPerPixel,
                  static_cast<size_t>(columns) * kBytesPerPixel,
                  pixels + static_cast<size_t>(y) * canvas_width * kBytesPerPixel);
    }
  }
  CgSetPixels(record, std::move(canvas), canvas_width, canvas_height);
  InvalidateLayer(engine, run.node);
  return 0;
}

[[nodiscard]] int ApplySizes(CgRun& run, int64_t width, int64_t height) {
  Engine& engine = run.engine;
  const bool width_given = HasArg(engine, kWidth);
  const bool height_given = HasArg(engine, kHeight);
  if (!width_given && !height_given) return 0;
  if (run.IsGroup()) {
    // A group made by this run already has the canvas of these sizes.
    if (run.new_group) return 0;
    if (width_given && ResizeGroupCanvas(run, &CgRecord::width, width) != 0) return -1;
    if (height_given && ResizeGroupCanvas(run, &CgRecord::height, height) != 0) return -1;
    return 0;
  }
  if (!HasArg(engine, kImageFile)) {
    run.changed = true;
    return 0;
  }
  if (!width_given || !height_given) return Fail(engine, kCanvasNeedsBothSizesMessage);
  return FitLoadedImage(run, width, height);
}

// --- rule, blend and GPU attributes ---------------------------------------

void ApplyRuleAndBlend(CgRun& run) {
  Engine& engine = run.engine;
  CgRecord& record = *run.record;
  ClampIfGiven(run, kRuleProgress, record.rule_progress, 0, kFullWeight);
  if (const ArgSlot* arg = FindArg(engine, kRuleSoftness)) run.changed |= Store(record.rule_softness, arg->value);
  if (const ArgSlot* arg = FindArg(engine, kBlendMode)) run.changed |= Store(record.blend_mode, arg->value);
}

// Keyword 25 = 1 uploads the CG as textures for the GPU renderer (an E-mote
// CG gets its render texture); without the renderer it does nothing.
[[nodiscard]] int ApplyTextureUpload(CgRun& run) {
  Engine& engine = run.engine;
  if (ArgValue(engine, kTextureUpload) != 1 || engine.render.mode.gpu_drawing.load() == 0) return 0;
  CgRecord& record = *run.record;
  if (record.kind == CgKind::kSoftware) record.kind = CgKind::kTextured;
  if (UploadLayerTextures(engine, record, kCommandTileWidthCap, kCommandTileHeightCap) != 0) return -1;
  run.changed = true;
  return 0;
}

void ApplyCaptureLayer(CgRun& run) {
  const ArgSlot* arg = FindArg(run.engine, kCaptureLayer);
  if (arg == nullptr) return;
  if (arg->value == 1) run.engine.cg->capture_layer = run.node;
  if (arg->value == 0) run.engine.cg->capture_layer = nullptr;
}

// Angles are floats; the operator works on their integer part.
void ApplyAngle(CgRun& run, int keyword, float& angle) {
  const ArgSlot* arg = FindArg(run.engine, keyword);
  if (arg == nullptr) return;
  const int64_t old_value = RealToInt64(angle);
  const int64_t value = ApplyAssignOp(arg->descriptor.assign_op, old_value, arg->value);
  angle = static_cast<float>(value);
  run.changed |= value != old_value;
}

void ApplyGpuValues(CgRun& run) {
  Engine& engine = run.engine;
  CgRecord& record = *run.record;
  ApplyCaptureLayer(run);
  OperateIfGiven(run, kScaleX, record.scale_x);
  OperateIfGiven(run, kScaleY, record.scale_y);
  for (int i = 0; i < 3; ++i) ApplyAngle(run, kAngle1 + i, record.angles[i]);
  OperateIfGiven(run, kCentreX, record.centre_x);
  OperateIfGiven(run, kCentreY, record.centre_y);
  for (int i = 0; i < 3; ++i) OperateIfGiven(run, kPlacement1 + i, record.placement[i]);
  ClampIfGiven(run, kSaturation2, record.saturation2, 0, kFullWeight);
  ClampIfGiven(run, kTone2, record.tone2, 0, kMaxTone);
  if (const ArgSlot* arg = FindArg(engine, kMask2Option)) run.changed |= Store(record.mask2_option, arg->value);
  if (HasArg(engine, kMask2Path)) {
    CopyMaskPath(record.mask2_path, ArgText(engine, kMask2Path));
    run.changed = true;
  }
  ClampIfGiven(run, kMask2Fade, record.mask2_fade, 0, kFullWeight);
  ClampIfGiven(run, kResizeOption, record.resize_option, 0, 1);
  // Keyword 27 renders a GPU frame at once; without the GPU renderer it
  // does nothing.
  if (HasArg(engine, kGpuFrame) && engine.render.mode.gpu_drawing.load() != 0) {
    RenderFrameD3D(engine);
    run.changed = true;
  }
  // The user values are the script's own: not a visible change.
  if (const ArgSlot* arg = FindArg(engine, kUserValue1)) Operate(*arg, record.user_value1);
  if (const ArgSlot* arg = FindArg(engine, kUserValue2)) Operate(*arg, record.user_value2);
}

}  // namespace

int CmdCg(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandCg) != 0) return kFailed;
  CgName name;
  if (!ResolveCgName(engine, NumberedCgName(engine, kName, kNumber), name)) return kFailed;
  // A numbered name always names a leaf.
  if (HasArg(engine, kNumber)) name.kind = ObjectPathKind::kLeaf;

  CgRun run{engine};
  run.node = FindCgNode(engine, name);
  run.record = CgRecordOf(run.node);
  // Not a layer the command can change.
  if (run.node != nullptr && run.record == nullptr) return kNextInstruction;
  const int64_t width = ArgValue(engine, kWidth, -1);
  const int64_t height = ArgValue(engine, kHeight, -1);

  int64_t priority = HasArg(engine, kNumber) ? ArgValue(engine, kNumber) : kNoPriority;
  if (const ArgSlot* arg = FindArg(engine, kPriority)) {
    priority =
        ApplyAssignOpFloor(arg->descriptor.assign_op, run.node != nullptr ? run.node->priority : 1, arg->value, 1);
    if (run.node != nullptr) {
      SetNodePriority(run.node, priority);
      run.changed = true;
    }
  }

  if (run.node == nullptr) {
    if (CreateMissingCg(run, name, priority, width, height) != 0) return kFailed;
    if (run.node == nullptr) return kNextInstruction;
  }

  if (LoadImage(run) != 0 || ApplyMaskCg(run) != 0) return kFailed;
  CopyMaskPathKeywords(run);
  ApplyLookAndPosition(run);
  if (ApplySizes(run, width, height) != 0) return kFailed;
  ApplyRuleAndBlend(run);
  if (ApplyTextureUpload(run) != 0) return kFailed;
  ApplyGpuValues(run);

  if (run.changed) {
    engine.cg->layers_changed = 1;
    InvalidateCg(run);
  }
  return kNextInstruction;
}

std::string NumberedCgName(const Engine& engine, int name_keyword, int number_keyword) {
  std::string name(ArgText(engine, name_keyword));
  if (HasArg(engine, number_keyword)) name.append(".").append(std::to_string(ArgValue(engine, number_keyword)));
  return name;
}

bool ResolveCgName(Engine& engine, std::string_view name, CgName& out) {
  const ObjectPathKind kind = ResolveObjectPath(engine, out.path, name, engine.core.objects.cg_folder, false);
  if (kind == ObjectPathKind::kError) return false;
  out.kind = kind;
  return true;
}

ObjectNode* FindCgNode(Engine& engine, const CgName& name) {
  const FindMode mode = name.kind == ObjectPathKind::kGroup ? FindMode::kGroup : FindMode::kLeaf;
  return FindObjectByPath(engine.core.objects.cg.root(), name.path, mode);
}

void InstallCgCommands(CommandHandlerTable& handlers) {
  handlers[kCommandCg] = CmdCg;
  handlers[kCommandCgEdit] = CmdCgEdit;
  handlers[kCommandCgDelete] = CmdCgDelete;
  handlers[kCommandCgInfo] = CmdCgInfo;
  handlers[kCommandEmote] = CmdEmote;
}

}  // namespace qv
