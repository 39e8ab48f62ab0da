// CGDEL (3): deletes a CG, or a group with everything below it.
#include "cg/cg_command_paths.h"
#include "cg/cg_commands.h"
#include "cg/cg_record.h"
#include "cg/gpu/gpu_renderer.h"
#include "core/engine.h"
#include "core/object_tree.h"
#include "script/command_args.h"

namespace qv {
namespace {

constexpr int kNameKeyword = 0;
constexpr int kNumberKeyword = 1;

// Depth first: each child group's descendants before the child itself.
// The nesting depth is bounded by the length of the paths that made it.
void FreeDescendants(Engine& engine, ObjectNode& group) {
  ObjectNode* child = group.first_child;
  while (child != nullptr) {
    // An unlinked node keeps its own links, but take the next one first
    // all the same.
    ObjectNode* next = child->next_sibling;
    if (child->group) FreeDescendants(engine, *child);
    CgNodeFree(engine, *child);
    child = next;
  }
}

}  // namespace

void CgNodeFree(Engine& engine, ObjectNode& node) {
  if (CgRecord* record = CgRecordOf(&node)) record->window_shown = 0;
  // Every window is checked, not only when the record says it is shown:
  // no window may go on showing a group that left the tree.
  for (WindowRecord& window : engine.windows.windows) {
    if (window.shown_group == &node) window.shown_group = nullptr;
  }
  if (engine.cg->capture_layer == &node) engine.cg->capture_layer = nullptr;
  // The record's device objects go with its last reference.
  if (CgRecord* record = CgRecordOf(&node); record != nullptr && record->reference_count <= 1) {
    ReleaseCgGpuObjects(engine, *record);
  }
  UnlinkChildNode(&node);
  ReleaseCgReference(node);
}

int CmdCgDelete(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandCgDelete) != 0) return kFailed;
  CgName name;
  if (!ResolveCgName(engine, NumberedCgName(engine, kNameKeyword, kNumberKeyword), name)) return kFailed;
  ObjectNode* node = FindCgNode(engine, name);
  if (CgRecordOf(node) == nullptr) return kNextInstruction;
  InvalidateLayer(engine, node);
  if (node->group) FreeDescendants(engine, *node);
  CgNodeFree(engine, *node);
  return kNextInstruction;
}

}  // namespace qv
