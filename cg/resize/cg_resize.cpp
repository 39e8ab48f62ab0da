#include "cg/resize/cg_resize.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "cg/cg_edit_rows.h"
#include "cg/cg_pixels_view.h"
#include "cg/cg_record.h"
#include "cg/resize/bicubic_resize.h"
#include "cg/resize/filtered_resize.h"
#include "core/engine.h"
#include "core/messages.h"
#include "pixels/frame_scaling.h"
#include "pixels/pixel_layout.h"
#include "script/command_args.h"

namespace qv {
namespace {

// The scalers take 32-bit positions; values past them lie far outside any
// source, where every target pixel becomes 0 either way.
int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Where the result goes and how it is installed afterwards.
enum class TargetBuffer { kNew, kSameSize, kShrunk };

struct ResizeRun {
  Engine& engine;
  const CgRecord& source;
  const CgRecord& target;
  const ResizeRequest& request;
  int32_t width = 0, height = 0;  // tw, th
  uint8_t* output = nullptr;
  bool new_buffer = false;  // output is a buffer made for this resize
};

TargetBuffer ChooseBuffer(const CgRecord& source, const CgRecord& target, int32_t width, int32_t height) {
  // Writing into the buffer being read would corrupt the result.
  if (&source == &target || target.own_buffer == nullptr) return TargetBuffer::kNew;
  if (target.allocated_width == width && target.allocated_height == height) return TargetBuffer::kSameSize;
  if (target.resize_option != 0 && target.allocated_width > width && target.allocated_height > height) {
    return TargetBuffer::kShrunk;
  }
  return TargetBuffer::kNew;
}

ScaleRequest ScaleRequestInPixels(const ResizeRun& run, const uint8_t* source_pixels) {
  ScaleRequest scale;
  scale.destination = run.output;
  scale.source = source_pixels;
  scale.left = Saturate(run.request.left100 / 100);
  scale.top = Saturate(run.request.top100 / 100);
  scale.right = Saturate(run.request.right100 / 100);
  scale.bottom = Saturate(run.request.bottom100 / 100);
  scale.source_width = run.source.width;
  scale.source_height = run.source.height;
  scale.destination_width = run.width;
  scale.destination_height = run.height;
  return scale;
}

ScaleRequest ScaleRequestInHundredths(const ResizeRun& run) {
  ScaleRequest scale = ScaleRequestInPixels(run, run.source.own_buffer.get());
  scale.left = Saturate(run.request.left100);
  scale.top = Saturate(run.request.top100);
  scale.right = Saturate(run.request.right100);
  scale.bottom = Saturate(run.request.bottom100);
  scale.destination_width = Saturate(run.request.target_width100);
  scale.destination_height = Saturate(run.request.target_height100);
  return scale;
}

bool RunFiltered(const ResizeRun& run) {
  const CgRecord& source = run.source;
  PixelBuffer intermediate = CgAllocPixels(run.engine, run.width, source.height, nullptr);
  if (intermediate == nullptr) return false;
  FilteredResizeRequest filtered;
  filtered.output = run.output;
  filtered.intermediate = intermediate.get();
  filtered.source = source.own_buffer.get();
  filtered.source_width = source.width;
  filtered.source_height = source.height;
  filtered.target_width = run.width;
  filtered.target_height = run.height;
  if (!ResizeFiltered(filtered)) {
    // The weight tables of a hostile size are refused as a memory shortage.
    ShowErrorF(run.engine, kFileOutOfMemoryMessage, StopRun::kYes, "");
    return false;
  }
  return true;
}

// The method into run.output. False when it could not complete.
bool RunMethod(const ResizeRun& run) {
  Engine& engine = run.engine;
  switch (run.request.method) {
    case kResizeNearest:
      // Nearest shows what the compositor shows: the toned copy, if any.
      return ScaleNearestThreaded(engine.worker_pool, ScaleRequestInPixels(run, PixelsReadFor(run.source, run.target)));
    case kResizeBilinear:
      if (engine.render.cpu.sse != 0 && engine.core.settings.allow_sse) {
        return ScaleBilinearThreaded(engine.worker_pool, ScaleRequestInHundredths(run));
      }
      ScaleBilinear(ScaleRequestInHundredths(run));
      return true;
    case kResizeBicubic: {
      const ScaleRequest pixels = ScaleRequestInPixels(run, run.source.own_buffer.get());
      ResizeBicubic({.output = run.output, .source = pixels.source, .source_width = pixels.source_width,
                     .source_height = pixels.source_height, .left = pixels.left, .top = pixels.top,
                     .right = pixels.right, .bottom = pixels.bottom, .target_width = run.width,
                     .target_height = run.height});
      return true;
    }
    case kResizeSupersampled:
      return ResizeSupersampledThreaded(engine.worker_pool, ScaleRequestInHundredths(run));
    case kResizeFiltered:
      return RunFiltered(run);
    default:
      // No such method draws nothing: a reused buffer keeps its bytes (read
      // with the new row length when it shrank), a new one is transparent
      // black.
      if (run.new_buffer) {
        std::memset(run.output, 0, static_cast<size_t>(run.width) * static_cast<size_t>(run.height) * kBytesPerPixel);
      }
      return true;
  }
}

}  // namespace

int CgResize(Engine& engine, ObjectNode* source_node, ObjectNode* destination, const ResizeRequest& request) {
  ObjectNode* target_node = destination != nullptr ? destination : source_node;
  CgRecord* source = CgRecordOf(source_node);
  CgRecord* target = CgRecordOf(target_node);
  // A source without pixels has nothing to resize.
  if (source == nullptr || target == nullptr || !HoldsPixelsOfItsSize(*source)) return 0;
  const int64_t width = request.target_width100 / 100, height = request.target_height100 / 100;
  if (width < 1 || height < 1) return 0;
  if (width > kMaxCgWidth || static_cast<uint64_t>(height) > kMaxPixelBufferBytes) {
    // Refused as every buffer of that size is: the size box and 100010, or
    // 104030.
    CgAllocPixels(engine, width, height, nullptr);
    return -1;
  }
  ResizeRun run{engine, *source, *target, request, static_cast<int32_t>(width), static_cast<int32_t>(height)};

  InvalidateLayer(engine, target_node);
  const TargetBuffer kind = ChooseBuffer(*source, *target, run.width, run.height);
  PixelBuffer fresh;
  if (kind == TargetBuffer::kNew) {
    fresh = CgAllocPixels(engine, width, height, nullptr);
    if (fresh == nullptr) return -1;
    run.output = fresh.get();
    run.new_buffer = true;
  } else {
    run.output = target->own_buffer.get();
  }
  const uint8_t has_transparency = source->has_transparency;
  if (!RunMethod(run)) return -1;

  target->has_transparency = has_transparency;
  if (kind == TargetBuffer::kNew) {
    CgSetPixels(*target, std::move(fresh), run.width, run.height);
  } else {
    // The compositor's toned copy shows the old pixels: drop it.
    CgDropFilteredCopy(*target);
    target->filtered_copy_frame = 0;
    target->width = target->allocated_width = run.width;
    target->height = target->allocated_height = run.height;
  }
  InvalidateLayer(engine, target_node);
  engine.cg->layers_changed = 1;
  return 0;
}

int CgResizeEditRow(Engine& engine, const EditRow& row, ObjectNode* source, ObjectNode* destination,
                    const EditRects& rects) {
  ResizeRequest request;
  request.left100 = rects.left100;
  request.top100 = rects.top100;
  request.right100 = rects.right100;
  request.bottom100 = rects.bottom100;
  request.target_width100 = rects.target_width100;
  request.target_height100 = rects.target_height100;
  // Keyword 24 is nearest whatever its value; the others add theirs (its
  // low 32 bits) to the row's base.
  request.method = row.code;
  if (row.code != kResizeNearest) request.method += static_cast<int32_t>(ArgValue(engine, row.keyword));
  return CgResize(engine, source, destination, request);
}

}  // namespace qv
