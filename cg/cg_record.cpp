/*
 * Manages the lifetime of CG records and of the pixel buffers they own. A record hangs on a tree
 * node as a counted payload, so several nodes can share one and the last release frees it. New
 * pixels come in two steps, allocation and then installation, so a failed allocation leaves the
 * record's old image in place. The pixels pointer owns nothing and may point into either buffer,
 * so code that frees one must set it again. AttachCgState has to run before a recomposition, which
 * reads the engine's CG state.
 */
#include "cg/cg_record.h"

#include <cstring>
#include <new>

#include "base/text_encoding.h"
#include "cg/image_loader.h"
#include "cg/qcg_image.h"
#include "core/engine.h"
#include "core/frame_pacer.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "core/object_tree.h"

namespace qv {
namespace {

// The payload release of a layer node: one reference less, the record
// with the last one.
void DropCgReference(void* data) {
  auto* record = static_cast<CgRecord*>(data);
  // A new record starts at 1 and each share adds 1: with two nodes the count is 2, the first
  // release leaves 1, and the second deletes the record.
  if (--record->reference_count <= 0) delete record;
}

}  // namespace

void ShowCgTooWide(Engine& engine, int64_t width, int64_t height) {
  ShowMessageF(engine, std::string_view(""), BuiltinText("ＣＧサイズが大きすぎます。X=%d, Y=%d"), width, height);
}

CgRecord* CgRecordOf(const ObjectNode* node) {
  return static_cast<CgRecord*>(PayloadOf(node, PayloadKind::kCgRecord));
}

int CreateCgRecord(Engine& engine, ObjectNode& node) {
  auto* record = new (std::nothrow) CgRecord();
  if (record == nullptr) {
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return 1;
  }
  // The node takes over the reference the record was born with, so the count is not raised here.
  AttachPayload(node, PayloadKind::kCgRecord, record, DropCgReference);
  return 0;
}

CgRecord* AttachNewCgRecord(Engine& engine, ObjectNode* node) {
  if (node == nullptr || CreateCgRecord(engine, *node) != 0) return nullptr;
  return CgRecordOf(node);
}

CgRecord* ShareCgRecord(ObjectNode* node, CgRecord* record) {
  if (node == nullptr || record == nullptr) return nullptr;
  // Attaching drops whatever the node carried before; taking the new
  // reference first keeps a record shared with itself alive.
  ++record->reference_count;
  AttachPayload(*node, PayloadKind::kCgRecord, record, DropCgReference);
  return record;
}

void ReleaseCgReference(ObjectNode& node) {
  if (node.payload.kind == PayloadKind::kCgRecord) ReleasePayload(node);
}

PixelBuffer CgAllocPixels(Engine& engine, int64_t width, int64_t height, const char* name) {
  if (width > kMaxCgWidth) {
    ShowCgTooWide(engine, width, height);
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return nullptr;
  }
  PixelBuffer buffer = AllocatePixelBuffer(width, height);
  if (buffer == nullptr) {
    // Only whether a name was given matters, not its text: the empty string passed by CgMakeEmpty
    // still selects the first message.
    if (name != nullptr) {
      ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    } else {
      ShowErrorF(engine, kFileOutOfMemoryMessage, StopRun::kYes, "");
    }
  }
  return buffer;
}

// The has-transparency flag is left alone, so a caller whose new pixels differ in this must set
// it.
void CgSetPixels(CgRecord& record, PixelBuffer buffer, int32_t width, int32_t height) {
  record.filtered_copy.reset();
  record.filtered_copy_frame = 0;
  record.own_buffer = std::move(buffer);
  record.pixels = record.own_buffer.get();
  record.width = width;
  record.height = height;
  record.allocated_width = width;
  record.allocated_height = height;
}

void CgDropFilteredCopy(CgRecord& record) {
  record.filtered_copy.reset();
  // The pointer may still refer to the copy just freed.
  record.pixels = record.own_buffer.get();
}

void NormalizeTransparent(CgRecord& record) {
  if (!HoldsPixelsOfItsSize(record)) return;
  uint8_t* pixels = record.own_buffer.get();
  const size_t count = static_cast<size_t>(record.width) * static_cast<size_t>(record.height);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* pixel = pixels + i * kBytesPerPixel;
    // Colour left under zero alpha is replaced too: bytes 10 20 30 00 become 80 80 80 00.
    if (pixel[kAlphaByte] == 0) std::memcpy(pixel, &kNormalizedTransparentPixel, kBytesPerPixel);
  }
}

int CgMakeEmpty(Engine& engine, CgRecord& record) {
  PixelBuffer buffer = CgAllocPixels(engine, 1, 1, "");
  if (buffer == nullptr) return -1;
  CgSetPixels(record, std::move(buffer), 1, 1);
  record.has_transparency = 0;
  // Needs the buffer and size installed above; it turns the zeroed pixel into 0x00808080.
  NormalizeTransparent(record);
  ResetFrameClock(engine);
  return 0;
}

int CgRecompositeAll(Engine& engine, ObjectNode* node) {
  if (CgRecordOf(node) == nullptr || engine.cg->compose_canvas == nullptr) return 0;
  return engine.cg->compose_canvas(engine, node);
}

int CgLoadImage(Engine& engine, CgRecord& record, std::string_view file_name) {
  if (file_name.empty()) return CgMakeEmpty(engine, record);
  return LoadImageByType(engine, record, file_name);
}

void AttachCgState(Engine& engine) {
  if (engine.cg) return;
  engine.cg = UpperLayerState<CgState>(new CgState, [](CgState* state) { delete state; });
  // The QCG decoder hands its two halves to the pool's workers.
  InstallQcgJobRoutines(engine.worker_pool);
}

}  // namespace qv
