#include "render/compositor.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "cg/cg_record.h"
#include "cg/gpu/gpu_renderer.h"
#include "core/engine.h"
#include "core/messages.h"
#include "core/object_paths.h"
#include "core/object_tree.h"
#include "pixels/blend_kernels.h"
#include "pixels/clip_rect.h"
#include "pixels/color_filters.h"
#include "pixels/worker_job.h"

namespace qv {
namespace {

// Whether the layer's rectangle at its position shares a pixel with `area`.
bool Overlaps(const CgRecord& layer, const CgRect& area) {
  const int64_t right = SaturatingAdd(layer.x, layer.width);
  const int64_t bottom = SaturatingAdd(layer.y, layer.height);
  return layer.x <= area.right && layer.y <= area.bottom && right > area.left && bottom > area.top;
}

bool Contains(const CgRecord& layer, const CgRect& area) {
  const int64_t right = SaturatingAdd(layer.x, layer.width);
  const int64_t bottom = SaturatingAdd(layer.y, layer.height);
  return layer.x <= area.left && layer.y <= area.top && right > area.right && bottom > area.bottom;
}

bool HasMaskPath(const CgRecord& layer) { return !layer.mask_path.empty(); }

// The cover test: the topmost child that hides everything below it over
// the whole dirty rectangle. In window mode a group's canvas is never drawn
// (its children are, with their own transparency), so a group child cannot
// hide anything there.
ObjectNode* FindCoveringChild(const ObjectNode& node, const CgRect& dirty, bool window_mode) {
  for (ObjectNode* child = node.last_child; child != nullptr; child = child->previous_sibling) {
    const CgRecord* layer = CgRecordOf(child);
    if (layer == nullptr || (window_mode && child->group)) continue;
    if (layer->visible != 0 && layer->blend_mode == 0 && layer->opacity == kFullWeight &&
        layer->has_transparency == 0 && (!HasMaskPath(*layer) || layer->rule_progress == kFullWeight) &&
        Contains(*layer, dirty)) {
      return child;
    }
  }
  return nullptr;
}

// The rule layer of a masked layer: null when it has no mask path or the
// path names no layer with pixels. False when the path cannot be made
// absolute (already reported).
bool FindMaskNode(Engine& engine, const CgRecord& layer, const ObjectNode*& mask) {
  mask = nullptr;
  if (!HasMaskPath(layer)) return true;
  std::string path;
  const ObjectPathKind kind = ResolveObjectPath(engine, path, layer.mask_path, engine.core.objects.cg_folder, false);
  if (kind == ObjectPathKind::kError) return false;
  const ObjectNode* node = FindObjectByPath(engine.core.objects.cg.root(), path,
                                            kind == ObjectPathKind::kGroup ? FindMode::kGroup : FindMode::kLeaf);
  const CgRecord* record = CgRecordOf(node);
  if (record != nullptr && HoldsPixelsOfItsSize(*record)) mask = node;
  return true;
}

// Tone and saturation into the filtered copy, once per frame: a record
// reached twice in a frame (shared, or drawn into several windows) reuses
// it. A neutral layer is drawn from its own buffer. False after a message.
bool ApplyLayerFilters(Engine& engine, CgRecord& layer) {
  const bool toned = layer.tone != kNeutralTone;
  const bool saturated = layer.saturation != kNeutralSaturation;
  if (!toned && !saturated) {
    layer.pixels = layer.own_buffer.get();
    return true;
  }
  const uint64_t frame = engine.frame.frame_counter;
  if (layer.filtered_copy != nullptr && layer.filtered_copy_frame == frame) {
    layer.pixels = layer.filtered_copy.get();
    return true;
  }
  // The size box and 100010 above 8192 pixels, 104030 when memory is short.
  PixelBuffer copy = CgAllocPixels(engine, layer.width, layer.height, nullptr);
  if (copy == nullptr) return false;
  const int32_t right = layer.width - 1, bottom = layer.height - 1;
  const uint8_t* source = layer.own_buffer.get();
  if (toned) {
    ApplyColorTone(copy.get(), source, 0, 0, right, bottom, layer.width, layer.width, layer.tone);
    source = copy.get();
  }
  if (saturated) ApplySaturation(copy.get(), source, 0, 0, right, bottom, layer.width, layer.width, layer.saturation);
  layer.filtered_copy = std::move(copy);
  layer.filtered_copy_frame = frame;
  layer.pixels = layer.filtered_copy.get();
  return true;
}

// The job of a layer by its source alpha and whether a mask applies.
WorkerJobCode BlendJobFor(const CgRecord& layer, bool masked) {
  if (layer.has_transparency != 0) return masked ? kWorkerJobBlendMaskAndSourceAlpha : kWorkerJobBlendSourceAlpha;
  return masked ? kWorkerJobBlendMask : kWorkerJobBlendOpaque;
}

// A layer's blend job waiting to run, with the kernel inputs and rule
// weights it was queued with.
struct PendingBlend {
  BlendLayerJob job;
  BlendInputs inputs;
  RuleWeightTable weights;
};

// What one target waits for: the clear of its dirty area, then the blends
// of its layers, run together as one job so that the workers share the
// clear as well.
struct BlendQueue {
  ClearRowsParams clear;
  std::vector<PendingBlend> blends;
};

// The blend producer: queues the layer's rows of the clipped rectangle for
// `target`'s canvas; `mask` is the rule layer of jobs 102 and 104, whose
// weights are in the engine's rule weights now.
void QueueBlendRows(Engine& engine, BlendQueue& queue, WorkerJobCode code, CgRecord& target, const CgRecord& layer,
                    const CgRecord* mask, const BlitRect& rect) {
  PendingBlend& blend = queue.blends.emplace_back();
  blend.job.code = code;
  blend.job.height = rect.clipped_height;
  blend.inputs = engine.render.KernelInputs();
  if (mask != nullptr) blend.weights = engine.render.rule_weights;
  BlendRowsParams& p = blend.job.rows;
  p.target = target.own_buffer.get();
  p.target_width = target.width;
  p.source = layer.pixels;
  p.source_width = layer.width;
  if (mask != nullptr) {
    p.mask = mask->pixels;
    p.mask_width = mask->width;
  }
  p.width = rect.clipped_width;
  p.source_x = rect.source_x;
  p.source_y = rect.source_y;
  p.destination_x = rect.destination_x;
  p.destination_y = rect.destination_y;
  p.mode = layer.blend_mode;
  p.opacity = layer.opacity;
  p.rule_progress = layer.rule_progress;
  p.rule_softness = layer.rule_softness;
}

// Posts the queued clear and layers as one job over the target rows they
// cover and waits for it; the queue is empty afterwards.
void PostBlendRows(Engine& engine, BlendQueue& queue) {
  const ClearRowsParams& clear = queue.clear;
  if (queue.blends.empty() && clear.target == nullptr) return;
  std::vector<BlendLayerJob> layers;
  layers.reserve(queue.blends.size());
  int64_t top = std::numeric_limits<int64_t>::max(), end = std::numeric_limits<int64_t>::min();
  if (clear.target != nullptr) {
    top = clear.top;
    end = clear.bottom;
  }
  for (PendingBlend& blend : queue.blends) {
    blend.inputs.rule_weights = &blend.weights;
    blend.job.rows.inputs = &blend.inputs;
    layers.push_back(blend.job);
    top = std::min(top, blend.job.rows.destination_y);
    end = std::max(end, blend.job.rows.destination_y + blend.job.height);
  }
  WorkerJob job;
  job.code = kWorkerJobBlendLayers;
  job.blend_layers = {layers.data(), static_cast<int32_t>(layers.size()), top, clear};
  // The rows lie inside one canvas, so their count fits.
  engine.worker_pool.Post(job, 0, static_cast<int32_t>(end - top));
  queue.blends.clear();
  queue.clear = {};
}

// Every row of `area` (inside the canvas) set to 0 before the canvas's
// layers blend: the clear goes with their job. Whatever an earlier target
// queued goes first.
void ClearArea(Engine& engine, BlendQueue& queue, CgRecord& record, const CgRect& area) {
  if (IsEmptyRect(area)) return;
  if (!queue.blends.empty() || queue.clear.target != nullptr) PostBlendRows(engine, queue);
  queue.clear = {record.own_buffer.get(), record.width, area.left, area.right + 1, area.top, area.bottom + 1};
}

// One composition call's fixed facts, and the blends queued for its target.
struct ComposeCall {
  Engine& engine;
  bool canvas;       // canvas mode
  CgRecord* target;  // window mode: the window root's record
  BlendQueue* queue;
};

int ComposeNode(const ComposeCall& call, ObjectNode* node, int child_flag, int depth, int64_t x_offset,
                int64_t y_offset, const CgRect& area);

// The part of a child group's canvas that its parent's composed area
// covers, in the child's coordinates.
CgRect ChildGroupArea(const CgRecord& child, bool parent_has_pixels, const CgRect& parent_dirty) {
  if (!parent_has_pixels) return WholeImageRect(child);
  return VisiblePartOf(ClipPlacedRect(child.x, child.y, child.width, child.height, parent_dirty));
}

// Draws one visible layer child into the target. 0, or -1 after a message.
int DrawLayer(const ComposeCall& call, CgRecord& group, bool has_pixels, CgRecord& layer, const ObjectNode& child,
              int64_t x_offset, int64_t y_offset) {
  Engine& engine = call.engine;
  CgRecord& target = call.canvas ? group : *call.target;
  const CgRect window_dirty = call.canvas ? CgRect{} : IntersectRects(target.dirty_rect, WholeImageRect(target));
  BlitRect rect;
  if (call.canvas) {
    rect = ClipPlacedRect(layer.x, layer.y, layer.width, layer.height, group.dirty_rect);
  } else if (!has_pixels) {
    rect = ClipPlacedRect(SaturatingAdd(x_offset, layer.x), SaturatingAdd(y_offset, layer.y), layer.width, layer.height,
                          window_dirty);
  } else {
    // Into the group's dirty area first, then from there into the window.
    const BlitRect in_group = ClipPlacedRect(layer.x, layer.y, layer.width, layer.height, group.dirty_rect);
    if (in_group.Empty()) return 0;
    rect =
        ClipPlacedRect(SaturatingAdd(x_offset, in_group.destination_x), SaturatingAdd(y_offset, in_group.destination_y),
                       in_group.clipped_width, in_group.clipped_height, window_dirty);
    rect.source_x += in_group.source_x;
    rect.source_y += in_group.source_y;
  }
  if (rect.Empty()) return 0;

  const ObjectNode* mask_node = nullptr;
  if (!FindMaskNode(engine, layer, mask_node)) return -1;
  if (!HoldsPixelsOfItsSize(layer)) return 0;
  if (!ApplyLayerFilters(engine, layer)) return -1;

  const CgRecord* mask = CgRecordOf(mask_node);
  const bool masked = mask != nullptr && layer.rule_progress < kFullWeight;
  if (masked) {
    // The kernels read the mask at the layer's pixel positions.
    if (mask->width != layer.width || mask->height != layer.height) {
      ShowScriptErrorF(engine, kMaskSizeMismatchMessage, StopRun::kYes, child.name, layer.width, layer.height,
                       mask_node->name, mask->width, mask->height);
      return -1;
    }
    BuildRuleWeights(engine.render.rule_weights, layer.opacity, layer.rule_progress, layer.rule_softness);
  }
  QueueBlendRows(engine, *call.queue, BlendJobFor(layer, masked), target, layer, masked ? mask : nullptr, rect);
  return 0;
}

int ComposeNode(const ComposeCall& call, ObjectNode* node, int child_flag, int depth, int64_t x_offset,
                int64_t y_offset, const CgRect& area) {
  CgRecord* group = CgRecordOf(node);
  if (group == nullptr) return 0;
  const bool window_mode = !call.canvas;
  // In window mode a group without area (no canvas) only passes its
  // position on; in canvas mode every group is drawn into its canvas.
  const bool has_pixels = call.canvas || HasArea(*group);
  if (has_pixels && !HoldsPixelsOfItsSize(*group)) return 0;
  group->has_transparency = window_mode ? 1 : static_cast<uint8_t>(1 - child_flag);
  const bool nested_in_window = window_mode && depth > 0;
  if (has_pixels && group->rect_valid == 0 && !nested_in_window) return 0;

  if (has_pixels) {
    // A nested group in window mode draws what its parent cleared: the
    // parent's dirty area over it. Its own DirtyRect may be stale (from an
    // earlier frame) or smaller than that area; either would leave holes.
    // In canvas mode a child group keeps its canvas up to date over its own
    // DirtyRect, whatever part of it the parent shows.
    CgRect dirty = nested_in_window
                       ? area
                       : (call.canvas && depth > 0 ? group->dirty_rect : IntersectRects(group->dirty_rect, area));
    // Never outside the canvas, whatever the rectangles held.
    group->dirty_rect = IntersectRects(dirty, WholeImageRect(*group));
    MergePresentRect(*group);
  }

  ObjectNode* start = has_pixels ? FindCoveringChild(*node, group->dirty_rect, window_mode) : nullptr;
  if (start == nullptr) {
    if (has_pixels && !nested_in_window) ClearArea(call.engine, *call.queue, *group, group->dirty_rect);
    start = node->first_child;
  } else if (call.canvas) {
    // Hidden here, but a child group's canvas outlives this frame: it is
    // still brought up to date, or it would show stale pixels once the
    // cover goes.
    for (ObjectNode* child = node->first_child; child != start; child = child->next_sibling) {
      const CgRecord* layer = CgRecordOf(child);
      if (!child->group || layer == nullptr) continue;
      PostBlendRows(call.engine, *call.queue);
      const int result =
          ComposeNode(call, child, 1, depth + 1, SaturatingAdd(x_offset, layer->x), SaturatingAdd(y_offset, layer->y),
                      ChildGroupArea(*layer, has_pixels, group->dirty_rect));
      if (result != 0) return result;
    }
  }

  for (ObjectNode* child = start; child != nullptr; child = child->next_sibling) {
    CgRecord* layer = CgRecordOf(child);
    if (layer == nullptr) continue;
    if (child->group) {
      // In canvas mode the child is composed into its own canvas and then
      // read: what this canvas has queued goes first.
      if (call.canvas) PostBlendRows(call.engine, *call.queue);
      const CgRect child_area = ChildGroupArea(*layer, has_pixels, group->dirty_rect);
      const int result = ComposeNode(call, child, 1, depth + 1, SaturatingAdd(x_offset, layer->x),
                                     SaturatingAdd(y_offset, layer->y), child_area);
      if (result != 0) return result;
      if (window_mode) continue;
    }
    if (!IsDrawnLayer(*layer)) continue;
    if (has_pixels && !Overlaps(*layer, group->dirty_rect)) continue;
    if (DrawLayer(call, *group, has_pixels, *layer, *child, x_offset, y_offset) != 0) return -1;
  }
  // A canvas is complete when its call returns; a window's target when the
  // top call does.
  if (call.canvas) PostBlendRows(call.engine, *call.queue);
  return 0;
}

}  // namespace

ObjectNode* WindowRootNode(Engine& engine, int window) {
  if (window < 0 || window >= kWindowCount) return nullptr;
  return engine.windows.windows[static_cast<size_t>(window)].shown_group;
}

int ComposeLayerTree(Engine& engine, ObjectNode* node, int window, int child_flag, int depth, int64_t x_offset,
                     int64_t y_offset, const CgRect& area, bool canvas) {
  if (node == nullptr || CgRecordOf(node) == nullptr) return 0;
  const bool canvas_mode = window < 0 || canvas;
  CgRecord* target = nullptr;
  if (!canvas_mode) {
    target = CgRecordOf(WindowRootNode(engine, window));
    if (target == nullptr || !HoldsPixelsOfItsSize(*target)) return 0;
  }
  BlendQueue queue;
  const ComposeCall call{engine, canvas_mode, target, &queue};
  const int result = ComposeNode(call, node, child_flag, depth, x_offset, y_offset, area);
  // After a failure the run ends: the blends queued are dropped, the clear
  // still happens.
  if (result != 0) queue.blends.clear();
  PostBlendRows(engine, queue);
  return result;
}

void MergePresentRect(CgRecord& record) {
  record.present_rect = UniteRects(record.present_rect, record.dirty_rect);
  if (record.whole_area != 0) {
    record.whole_area = 0;
    record.present_rect = WholeImageRect(record);
  }
}

int ComposeWholeCanvas(Engine& engine, ObjectNode* node) {
  const CgRecord* record = CgRecordOf(node);
  if (record == nullptr) return 0;
  return ComposeLayerTree(engine, node, -1, 1, 0, 0, 0, WholeImageRect(*record), true);
}

int ComposeWindowFrame(Engine& engine, int window) {
  ObjectNode* root = WindowRootNode(engine, window);
  const CgRecord* canvas = CgRecordOf(root);
  if (canvas == nullptr) return 0;
  return ComposeLayerTree(engine, root, window, 0, 0, 0, 0, WholeImageRect(*canvas), false);
}

int RenderWindow(Engine& engine, int window) {
  const int quit = engine.run.flags.quit.load() ? 1 : 0;
  WindowRecord& record = engine.windows.windows[static_cast<size_t>(window)];
  ObjectNode* root = WindowRootNode(engine, window);
  CgRecord* canvas = CgRecordOf(root);
  if (canvas == nullptr || record.visible == 0 || canvas->visible == 0) return quit;
  record.drawn = 1;
  if (canvas->changed == 0) return quit;
  if (window == 0 && engine.render.mode.gpu_drawing.load() != 0 && engine.cg->layers_changed.load() != 0) {
    // The GPU frame draws the whole tree, so the processor composes the
    // whole root afterwards.
    engine.cg->layers_changed.store(0);
    canvas->rect_valid = 1;
    canvas->whole_area = 1;
    canvas->dirty_rect = WholeImageRect(*canvas);
    canvas->changed = 1;
    RenderFrameD3D(engine);
    if (engine.render.mode.gpu_only.load() != 0) return quit;
  }
  if (ComposeWindowFrame(engine, window) != 0) return -1;
  return engine.run.flags.quit.load() ? 1 : 0;
}

}  // namespace qv
