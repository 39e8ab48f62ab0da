// The dirty-rectangle bookkeeping: every change of a CG merges the area it
// touched into the DirtyRect of each ancestor group up to its window root,
// so the compositor knows which part of which canvas to compose again.
#include "base/wrap_int.h"
#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_tree.h"

namespace qv {
namespace {

// Positions come from scripts as any 64-bit value: moving a rectangle wraps
// instead of overflowing.
void Offset(CgRect& rect, int64_t dx, int64_t dy) {
  rect.left = WrapAdd(rect.left, dx);
  rect.right = WrapAdd(rect.right, dx);
  rect.top = WrapAdd(rect.top, dy);
  rect.bottom = WrapAdd(rect.bottom, dy);
}

// Moves `rect` from the node's own coordinates into its parent's.
void OffsetByPosition(CgRect& rect, const ObjectNode* node) {
  const CgRecord* record = CgRecordOf(node);
  if (record != nullptr) Offset(rect, record->x, record->y);
}

// The whole image of a record, in its own coordinates.
CgRect WholeArea(const CgRecord& record) {
  return {0, 0, int64_t{record.width} - 1, int64_t{record.height} - 1};
}

// A rectangle clipped away at one level stays away at every further one,
// also where a far-off group position would carry the sentinel back into
// a canvas.
bool IsOutside(const CgRect& rect) {
  return rect.left == kRectOutside && rect.top == kRectOutside && rect.right == kRectOutside &&
         rect.bottom == kRectOutside;
}

// Whether the compositor would draw anything of this leaf.
bool IsDrawnLeaf(const CgRecord& record) {
  if (record.visible == 0 || record.opacity == 0) return false;
  if (!record.mask_path.empty() && record.rule_progress == 0) return false;
  return record.kind == CgKind::kSoftware;
}

}  // namespace

int MergeDirtyRect(ObjectNode* group, CgRect& rect) {
  CgRecord* record = CgRecordOf(group);
  if (record == nullptr) return -1;
  // A canvas without area takes the rectangle as it is.
  if (record->width != 0 && record->height != 0) {
    const int64_t width = record->width;
    const int64_t height = record->height;
    if (rect.left >= width || rect.top >= height || rect.right < 0 || rect.bottom < 0) {
      rect = {kRectOutside, kRectOutside, kRectOutside, kRectOutside};
      return -1;
    }
    if (rect.left < 0) rect.left = 0;
    if (rect.top < 0) rect.top = 0;
    if (rect.right > width - 1) rect.right = width - 1;
    if (rect.bottom > height - 1) rect.bottom = height - 1;
  }
  record->changed = 1;
  if (record->rect_count == 0 || record->rect_valid == 0) {
    // The first rectangle of a frame replaces what an earlier frame left.
    record->dirty_rect = rect;
    record->rect_valid = 1;
    ++record->rect_count;
    return 0;
  }
  CgRect& dirty = record->dirty_rect;
  if (rect.left < dirty.left) dirty.left = rect.left;
  if (rect.top < dirty.top) dirty.top = rect.top;
  if (rect.right > dirty.right) dirty.right = rect.right;
  if (rect.bottom > dirty.bottom) dirty.bottom = rect.bottom;
  return 0;
}

int InvalidateLayer(Engine& engine, ObjectNode* node) {
  const CgRecord* record = CgRecordOf(node);
  if (record == nullptr) return -1;
  const ObjectNode* layer_root = engine.core.objects.cg.root();
  CgRect rect = WholeArea(*record);
  // The window root is the last group that takes the rectangle; the tree
  // root itself never does. A rectangle clipped away stays outside at every
  // further level.
  while (node->parent != nullptr && node->parent != layer_root) {
    OffsetByPosition(rect, node);
    if (MergeDirtyRect(node->parent, rect) != 0 && IsOutside(rect)) break;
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
    // The first pass clips the group's own rectangle into itself.
    if (MergeDirtyRect(node, rect) != 0 && IsOutside(rect)) break;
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
    if (record == nullptr || !IsDrawnLeaf(*record)) continue;
    CgRect rect = WholeArea(*record);
    Offset(rect, record->x, record->y);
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
