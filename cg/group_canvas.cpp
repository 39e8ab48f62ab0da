// Group canvases: the records of new groups and of the layer tree's first
// nodes (the tree root and the main window's root "W0").
#include <utility>

#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_tree.h"

namespace qv {
namespace {

constexpr char kMainWindowGroup[] = "W0";

// Gives the group a cleared canvas of the size and marks all of it for
// composing. False after a message (the size box, 100010 or 104030).
bool PrepareGroupCanvas(Engine& engine, ObjectNode& node, CgRecord& record, int64_t width, int64_t height) {
  PixelBuffer buffer = CgAllocPixels(engine, width, height, nullptr);
  if (buffer == nullptr) return false;
  // The allocator refused every size that does not fit the record.
  CgSetPixels(record, std::move(buffer), static_cast<int32_t>(width), static_cast<int32_t>(height));
  engine.render.primitives.zero_fill(record.pixels, static_cast<ptrdiff_t>(width * kBytesPerPixel * height));
  record.whole_area = 1;
  record.rect_valid = 1;
  // The sizes as asked: a canvas without width keeps a height beyond 32 bits.
  record.dirty_rect = RectOfSize(width, height);
  InvalidateLayerDirtyRect(engine, &node);
  return true;
}

// The tree root's record is all zeros apart from its size: nothing draws
// it, it only closes the walks up the tree.
void MakeLayerRootRecord(CgRecord& record, int32_t width, int32_t height) {
  record.saturation = record.saturation2 = 0;
  record.tone = record.tone2 = 0;
  record.opacity = 0;
  record.rule_progress = 0;
  record.visible = 0;
  record.scale_x = record.scale_y = 0;
  record.width = record.allocated_width = width;
  record.height = record.allocated_height = height;
}

}  // namespace

CgRecord* CgCreateBlank(Engine& engine, std::string_view path, int64_t width, int64_t height, int64_t priority) {
  ObjectNode* node = CreateObjectAtPath(engine, engine.core.objects.cg, path, true, priority);
  CgRecord* record = AttachNewCgRecord(engine, node);
  if (record == nullptr || !PrepareGroupCanvas(engine, *node, *record, width, height)) return nullptr;
  return record;
}

bool AttachLayerRootRecords(Engine& engine) {
  WindowRecord& main_window = engine.windows.windows[0];
  ObjectNode* root = engine.core.objects.cg.root();
  CgRecord* root_record = AttachNewCgRecord(engine, root);
  if (root_record == nullptr) return false;
  MakeLayerRootRecord(*root_record, main_window.width, main_window.height);

  ObjectNode* group = FindObjectByPath(root, kMainWindowGroup, FindMode::kGroup);
  CgRecord* record = AttachNewCgRecord(engine, group);
  if (record == nullptr || !PrepareGroupCanvas(engine, *group, *record, main_window.width, main_window.height)) {
    return false;
  }
  main_window.shown_group = group;
  return true;
}

}  // namespace qv
