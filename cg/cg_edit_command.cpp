// CGEDIT (2): changes the pixels of CGs. It names one source CG and up to
// three destinations, makes the destinations that do not exist yet, and
// performs exactly one operation: the first row of the table (cg/
// cg_edit_rows.h) whose keyword the instruction gives.
#include <array>
#include <string_view>

#include "cg/cg_apply_effect.h"
#include "cg/cg_blits.h"
#include "cg/cg_command_paths.h"
#include "cg/cg_commands.h"
#include "cg/cg_edit_rows.h"
#include "cg/cg_gpu_handover.h"
#include "cg/cg_record.h"
#include "cg/cg_rotate.h"
#include "cg/cg_trim_canvas.h"
#include "cg/pixel_effects.h"
#include "cg/resize/cg_resize.h"
#include "cg/text/cg_text_rows.h"
#include "core/engine.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/command_args.h"
#include "script/script_state.h"

namespace qv {
namespace {

constexpr int32_t kMinTargetSize = 1;
constexpr int32_t kMaxTargetSize = 8192;
// New destinations take this priority among their siblings.
constexpr int64_t kDestinationPriority = 1;

struct EditRun {
  explicit EditRun(Engine& running) : engine(running) {}

  Engine& engine;
  ObjectNode* source = nullptr;
  std::array<ObjectNode*, kEditDestinationSlots> destinations{};
  int destination_count = 0;
  int64_t p1 = 0, p2 = 0;
  EditRects rects;
  bool rect_given = false;  // any of keywords 12 to 15

  ObjectNode* FirstDestination() const { return destination_count > 0 ? destinations[0] : nullptr; }
};

std::string_view CommandNameOf(const Engine& engine) {
  return CommandName(engine.script->commands, kCommandCgEdit);
}

std::string_view KeywordNameOf(const Engine& engine, int keyword) {
  const KeywordInfo* info = FindKeyword(engine.script->commands, kCommandCgEdit, keyword);
  return info != nullptr ? std::string_view(info->name) : std::string_view();
}

int Refuse(Engine& engine, MessageNumber number, int keyword) {
  ShowScriptErrorF(engine, number, StopRun::kYes, CommandNameOf(engine), KeywordNameOf(engine, keyword));
  return kFailed;
}

// Message 101000 for a value outside min .. max.
int RefuseValue(Engine& engine, int keyword, int64_t value, int64_t min, int64_t max) {
  ShowScriptErrorF(engine, kArgOutOfRangeMessage, StopRun::kYes, CommandNameOf(engine), KeywordNameOf(engine, keyword),
                   value, min, max);
  return kFailed;
}

// --- the CGs ----------------------------------------------------------------

// The source, or none (the command then does nothing). A group is composed
// anew first, so that its canvas holds its current picture. False after a
// reported error of the name.
bool FindSource(EditRun& run) {
  Engine& engine = run.engine;
  CgName name;
  if (!ResolveCgName(engine, NumberedCgName(engine, kEditSource, kEditSourceNumber), name)) return false;
  ObjectNode* node = FindCgNode(engine, name);
  CgRecord* record = CgRecordOf(node);
  if (record == nullptr) return true;
  if (node->group) {
    record->dirty_rect = WholeImageRect(*record);
    record->rect_valid = 1;
    record->whole_area = 1;
    CgRecompositeAll(engine, node);
  }
  run.source = node;
  return true;
}

// Destinations 1 to the count, each found or made as a leaf with a new
// record, and invalidated where it stands. False after a reported error
// (those made before it stay).
bool ResolveDestinations(EditRun& run) {
  Engine& engine = run.engine;
  for (int i = kEditDestinationSlots; i > 0; --i) {
    if (HasArg(engine, kEditDestination1 + i - 1)) {
      run.destination_count = i;
      break;
    }
  }
  for (int i = 0; i < run.destination_count; ++i) {
    CgName name;
    if (!ResolveCgName(engine, NumberedCgName(engine, kEditDestination1 + i, kEditDestination1Number + i), name)) {
      return false;
    }
    if (name.kind == ObjectPathKind::kGroup) {
      ShowScriptErrorF(engine, kDestinationIsGroupMessage, StopRun::kYes, CommandNameOf(engine), name.path);
      return false;
    }
    ObjectNode* node = FindCgNode(engine, name);
    const bool made = node == nullptr;
    if (made) node = CreateObjectAtPath(engine, engine.core.objects.cg, name.path, false, kDestinationPriority);
    if (node == nullptr) return false;
    if (CgRecordOf(node) == nullptr && AttachNewCgRecord(engine, node) == nullptr) {
      // Every layer node carries a record; one that got none leaves again.
      if (made) UnlinkChildNode(node);
      return false;
    }
    InvalidateLayer(engine, node);
    run.destinations[static_cast<size_t>(i)] = node;
  }
  return true;
}

// --- the operands -------------------------------------------------------------

// Parameters 1 and 2 are evaluated only now that the CGs exist, by the
// entry of their expression's kind.
int64_t EvaluateParameter(Engine& engine, int keyword) {
  const ArgSlot* slot = FindArg(engine, keyword);
  if (slot == nullptr) return 0;
  // A table that declares the keyword a number had it evaluated already.
  if (slot->raw.empty()) return slot->value;
  return EvalByType(slot->descriptor.eval_type).to_int(engine, slot->raw);
}

bool AnyGeometryKeyword(const Engine& engine) {
  for (const EditRow& row : CgEditRows()) {
    if (row.geometry && HasArg(engine, row.keyword)) return true;
  }
  return false;
}

void BuildRects(EditRun& run) {
  Engine& engine = run.engine;
  EditRectKeywords given;
  for (int keyword = kEditLeft; keyword <= kEditTargetHeight100; ++keyword) {
    if (const ArgSlot* arg = FindArg(engine, keyword)) {
      given.values[static_cast<size_t>(keyword - kEditLeft)] = static_cast<int32_t>(arg->value);
    }
  }
  for (int keyword = kEditLeft; keyword < kEditLeft + 4; ++keyword) run.rect_given |= HasArg(engine, keyword);
  const CgRecord& source = *CgRecordOf(run.source);
  run.rects = BuildEditRects(given, source.allocated_width, source.allocated_height, !AnyGeometryKeyword(engine));
}

// --- the row --------------------------------------------------------------------

const EditRow& SelectRow(const Engine& engine) {
  const auto rows = CgEditRows();
  for (const EditRow& row : rows) {
    if (row.operation == EditOperation::kNoOperation || HasArg(engine, row.keyword)) return row;
  }
  return rows.back();
}

// The row's checks, in order: target size, p1, rectangle, destination,
// text. kNextInstruction when the operation may run.
int CheckRow(const EditRun& run, const EditRow& row) {
  Engine& engine = run.engine;
  if (row.checks_target_size) {
    // The hundredths are 64-bit: a pixel size times 100 cannot wrap into
    // range.
    const int64_t width = run.rects.target_width100 / 100, height = run.rects.target_height100 / 100;
    if (width < kMinTargetSize || width > kMaxTargetSize) {
      return RefuseValue(engine, kEditTargetWidth, run.rects.target_width, kMinTargetSize, kMaxTargetSize);
    }
    if (height < kMinTargetSize || height > kMaxTargetSize) {
      return RefuseValue(engine, kEditTargetHeight, run.rects.target_height, kMinTargetSize, kMaxTargetSize);
    }
  }
  if (row.p1_max != kNoP1Check && static_cast<uint32_t>(run.p1) > row.p1_max) {
    return RefuseValue(engine, kEditP1, run.p1, 0, row.p1_max);
  }
  if (row.refused_with_rect != 0 && run.rect_given) return Refuse(engine, row.refused_with_rect, row.keyword);
  if (row.needs_destination != 0 && run.destination_count == 0) {
    return Refuse(engine, row.needs_destination, row.keyword);
  }
  // Text drawing without a text fails quietly.
  if (row.operation == EditOperation::kText && !HasArg(engine, kEditText)) return kFailed;
  return kNextInstruction;
}

int ApplyEffectRow(EditRun& run, const EditRow& row) {
  if (row.operation == EditOperation::kEffect && FindEffectKernel(row.code) == nullptr) {
    return UnknownCommand(run.engine);
  }
  EffectRequest request;
  request.code = row.code;
  request.mode = row.mode;
  request.left = run.rects.left;
  request.top = run.rects.top;
  request.right = run.rects.right;
  request.bottom = run.rects.bottom;
  request.p1 = static_cast<uint32_t>(run.p1);
  request.p2 = static_cast<uint32_t>(run.p2);
  return CgApplyEffect(run.engine, request, run.source, run.FirstDestination());
}

int PerformRow(EditRun& run, const EditRow& row) {
  switch (row.operation) {
    case EditOperation::kEffect:
    case EditOperation::kCopy:
      return ApplyEffectRow(run, row);
    case EditOperation::kRotate:
      return PerformRotateRow(run.engine, row, run.source, run.FirstDestination(), run.p1);
    case EditOperation::kResize:
      return CgResizeEditRow(run.engine, row, run.source, run.FirstDestination(), run.rects);
    case EditOperation::kSwap:
      return CgSwap(run.engine, run.source, run.FirstDestination(), row.code);
    case EditOperation::kBlit:
      return CgEditBlit(run.engine, row.keyword, run.source, run.destinations[0], run.destinations[1], run.rects.left,
                        run.rects.top, run.p1);
    case EditOperation::kTrim:
      return CgTrim(run.engine, run.source, run.FirstDestination(), run.p1, run.p2);
    case EditOperation::kCanvas:
      return CgExpandCanvas(run.engine, run.source, run.FirstDestination(),
                            {run.rects.left, run.rects.right, run.rects.top, run.rects.bottom});
    case EditOperation::kGpuPaste:
      CgGpuPaste(run.engine, run.source, run.FirstDestination());
      return 0;  // the hand-overs' results are not the command's
    case EditOperation::kGpuSnapshot:
      CgGpuSnapshot(run.engine, run.source, run.FirstDestination());
      return 0;
    case EditOperation::kNothing:
      return 0;
    case EditOperation::kFontSlot:
    case EditOperation::kText:
    case EditOperation::kNoOperation:
      return PerformTextRows(run.engine, {run.source, run.rects.left, run.rects.top, static_cast<int32_t>(run.p1)}, row,
                             [&run](const EditRow& next) {
                               return CheckRow(run, next) != kNextInstruction ? kFailed : PerformRow(run, next);
                             });
    default:
      // Every operation of the table has its module; a row without one
      // would be a command the engine does not have.
      return UnknownCommand(run.engine);
  }
}

}  // namespace

int CmdCgEdit(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandCgEdit) != 0) return kFailed;
  return CgEditWithArgs(engine);
}

int CgEditWithArgs(Engine& engine) {
  EditRun run(engine);
  if (!FindSource(run)) return kFailed;
  // A missing source is no error: nothing happens, nothing is made.
  if (run.source == nullptr) return kNextInstruction;
  if (!ResolveDestinations(run)) return kFailed;
  run.p1 = EvaluateParameter(engine, kEditP1);
  run.p2 = EvaluateParameter(engine, kEditP2);
  BuildRects(run);

  const EditRow& row = SelectRow(engine);
  if (CheckRow(run, row) != kNextInstruction) return kFailed;
  const int result = PerformRow(run, row);
  return (result & 0xFF) != 0 ? kFailed : kNextInstruction;
}

}  // namespace qv
