#include "cg/cg_rotate.h"

#include <cstring>
#include <utility>

#include "cg/cg_edit_rows.h"
#include "cg/cg_pixels_view.h"
#include "cg/cg_record.h"
#include "cg/rotate_kernels.h"
#include "core/engine.h"
#include "script/command_args.h"

namespace qv {
namespace {

RotateKernel NearestKernelOf(int32_t method) {
  switch (method) {
    case kRotateMethodNearest:
      return RotateNearest;
    case kRotateMethodSpan:
      return RotateNearestSpan;
    default:
      return nullptr;  // draws nothing
  }
}

// Where the turned picture goes. A destination of the source's size with a
// buffer of its own is drawn into where it is; any other receiver gets a new
// buffer. A receiver that is the source itself (no destination, or one that
// shares its record) is never drawn into while it is read.
int RotateInto(Engine& engine, ObjectNode* source_node, ObjectNode* destination, int32_t angle, RotateKernel kernel) {
  CgRecord* source = CgRecordOf(source_node);
  ObjectNode* receiver_node = destination != nullptr ? destination : source_node;
  CgRecord* receiver = CgRecordOf(receiver_node);
  if (source == nullptr || receiver == nullptr || !HoldsPixelsOfItsSize(*source)) return 0;
  // What the source shows, a toned copy included (its own pixels when it
  // receives the turn itself).
  const uint8_t* shown = PixelsReadFor(*source, *receiver);
  const int32_t width = source->width, height = source->height;
  const uint8_t has_transparency = SetupRotation(angle, width, height).angle % 180 == 0 ? source->has_transparency : 1;
  const ByteFillRoutine fill = engine.render.primitives.byte_fill;

  if (destination != nullptr && receiver != source && HoldsPixelsOfItsSize(*receiver) && receiver->width == width &&
      receiver->height == height) {
    if (kernel != nullptr) {
      kernel(receiver->own_buffer.get(), shown, width, height, width, height, angle, fill);
    }
    // Its toned copy shows the old picture.
    CgDropFilteredCopy(*receiver);
    InvalidateLayer(engine, receiver_node);
  } else {
    PixelBuffer buffer = CgAllocPixels(engine, width, height, nullptr);
    if (buffer == nullptr) return -1;
    // A destination sharing the source's record keeps its old pixels where
    // the kernel writes nothing, as any destination of the source's size.
    if (destination != nullptr && receiver == source) {
      std::memcpy(buffer.get(), source->own_buffer.get(), size_t{4} * static_cast<size_t>(width) * height);
    }
    if (kernel != nullptr) kernel(buffer.get(), shown, width, height, width, height, angle, fill);
    InvalidateLayer(engine, receiver_node);  // the old area
    CgSetPixels(*receiver, std::move(buffer), width, height);
    InvalidateLayer(engine, receiver_node);  // the new one
  }
  receiver->has_transparency = has_transparency;
  engine.cg->layers_changed = 1;
  return 0;
}

}  // namespace

int CgRotate(Engine& engine, ObjectNode* source, ObjectNode* destination, int32_t angle, int32_t method) {
  return RotateInto(engine, source, destination, angle, NearestKernelOf(method));
}

int CgRotateSmooth(Engine& engine, ObjectNode* source, ObjectNode* destination, int32_t angle) {
  return RotateInto(engine, source, destination, angle, RotateBilinear);
}

int PerformRotateRow(Engine& engine, const EditRow& row, ObjectNode* source, ObjectNode* destination, int64_t p1) {
  const int32_t angle = static_cast<int32_t>(p1);
  // The smooth row has no method; the other's is 10 + its keyword's value.
  if (row.code == 0) return CgRotateSmooth(engine, source, destination, angle);
  const ArgSlot* method = FindArg(engine, row.keyword);
  const int64_t value = method != nullptr ? method->value : 0;
  return CgRotate(engine, source, destination, angle, static_cast<int32_t>(row.code + value));
}

}  // namespace qv
