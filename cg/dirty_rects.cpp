// The dirty-rectangle bookkeeping: every change of a CG merges the area it
// touched into the DirtyRect of each ancestor group up to its window root,
// so the compositor knows which part of which canvas to compose again.
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_tree.h"

namespace qv {
namespace {

// Moves `rect` from the node's own coordinates into its parent's.
void OffsetByPosition(CgRect& rect, const ObjectNode* node) {
  const CgRecord* record = CgRecordOf(node);
  if (record != nullptr) OffsetRect(rect, record->x, record->y);
}

}  // namespace

int MergeDirtyRect(ObjectNode* group, CgRect& rect) {
  CgRecord* record = CgRecordOf(group);
  if (record == nullptr) return -1;
  // A canvas without area takes the rectangle as it is.
  if (HasArea(*record)) {
    if (rect.left >= record->width || rect.top >= record->height || rect.right < 0 || rect.bottom < 0) {
      rect = kOutsideRect;
      return -1;
    }
    rect = IntersectRects(rect, WholeImageRect(*record));
  }
  record->changed = 1;
  if (record->rect_count == 0 || record->rect_valid == 0) {
    // The first rectangle of a frame replaces what an earlier frame left.
    record->dirty_rect = rect;
    record->rect_valid = 1;
    ++record->rect_count;
    return 0;
  }
  record->dirty_rect = UniteRects(record->dirty_rect, rect);
  return 0;
}

int InvalidateLayer(Engine& engine, ObjectNode* node) {
  const CgRecord* record = CgRecordOf(node);
  if (record == nullptr) return -1;
  const ObjectNode* layer_root = engine.core.objects.cg.root();
  CgRect rect = WholeImageRect(*record);
  // The window root is the last group that takes the rectangle; the tree
  // root itself never does. A rectangle clipped away stays outside at every
  // further level.
  while (node->parent != nullptr && node->parent != layer_root) {
    OffsetByPosition(rect, node);
    if (MergeDirtyRect(node->parent, rect) != 0 && IsOutsideRect(rect)) break;
    node = node->parent;
  }
  return 0;
}

int InvalidateLayerDirtyRect(Engine& engine, ObjectNode* node) {
  const CgRecord* record = CgRecordOf(node);
  if (record == nullptr) return -1;
  InvalidateChildren(node);
  const ObjectNode* layer_root = engine.core.objects.cg.root();
  CgRect rect = record->dirty_rect;
  for (;;) {
    // The first pass clips the group's own rectangle into itself. A
    // rectangle clipped away stays outside, also where a far-off group
    // position would carry the sentinel back into a canvas.
    if (MergeDirtyRect(node, rect) != 0 && IsOutsideRect(rect)) break;
    OffsetByPosition(rect, node);
    ObjectNode* parent = node->parent;
    if (parent == nullptr || parent == layer_root || CgRecordOf(parent) == nullptr) break;
    node = parent;
  }
  return 0;
}

int InvalidateChildren(ObjectNode* group) {
  if (group == nullptr) return -1;
  for (ObjectNode* child = group->first_child; child != nullptr; child = child->next_sibling) {
    if (child->group) {
      // A child group collects into its own canvas only.
      InvalidateChildren(child);
      continue;
    }
    const CgRecord* record = CgRecordOf(child);
    if (record == nullptr || !IsDrawnLayer(*record)) continue;
    CgRect rect = PlacedImageRect(*record);
    MergeDirtyRect(group, rect);
  }
  return 0;
}

void ResetDirtyRects(ObjectNode* first) {
  for (ObjectNode* node = first; node != nullptr; node = node->next_sibling) {
    if (!node->group) continue;
    CgRecord* record = CgRecordOf(node);
    if (record != nullptr) {
      // The DirtyRect itself stays: the next frame's first rectangle
      // replaces it.
      record->rect_count = 0;
      record->changed = 0;
      record->rect_valid = 0;
      record->present_rect = kEmptyPresentRect;
    }
    ResetDirtyRects(node->first_child);
  }
}

}  // namespace qv
