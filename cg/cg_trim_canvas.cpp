#include "cg/cg_trim_canvas.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/copy_rect.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {
namespace {

// The CGs of a trim or canvas change: the source's own pixels and the CG
// that receives the result (destination 1, else the source itself).
struct CanvasChange {
  CgRecord* source = nullptr;
  ObjectNode* target_node = nullptr;
  CgRecord* target = nullptr;
  PixelsView from;
};

// Invalidates the target where it stands. False when there is nothing to
// do: no record, or a source without pixels.
bool BeginChange(Engine& engine, ObjectNode* source_node, ObjectNode* destination_node, CanvasChange& change) {
  change.source = CgRecordOf(source_node);
  change.target_node = destination_node != nullptr ? destination_node : source_node;
  change.target = CgRecordOf(change.target_node);
  if (change.source == nullptr || change.target == nullptr) return false;
  InvalidateLayer(engine, change.target_node);
  return OwnPixels(change.source, change.from);
}

void Installed(Engine& engine, ObjectNode* target) {
  InvalidateLayer(engine, target);
  engine.cg->layers_changed = 1;
}

// The trim's result when nothing is kept: one transparent pixel, flagged
// as such so that it is drawn as nothing.
int InstallNothing(Engine& engine, ObjectNode* target_node) {
  PixelBuffer buffer = CgAllocPixels(engine, 1, 1, nullptr);
  if (buffer == nullptr) return -1;
  engine.render.primitives.word_fill(buffer.get(), kBytesPerPixel, kNormalizedTransparentPixel);
  CgRecord& target = *CgRecordOf(target_node);
  CgSetPixels(target, std::move(buffer), 1, 1);
  target.has_transparency = 1;
  Installed(engine, target_node);
  return 0;
}

}  // namespace

PixelBox TrimBox(const PixelsView& image, uint32_t edges, int8_t threshold) {
  PixelBox found{image.width, image.height, -1, -1};
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.At(0, y);
    for (int32_t x = 0; x < image.width; ++x) {
      if (int{row[x * kBytesPerPixel + kAlphaByte]} <= int{threshold}) continue;
      found.left = std::min(found.left, x);
      found.right = std::max(found.right, x);
      found.top = std::min(found.top, y);
      found.bottom = std::max(found.bottom, y);
    }
  }
  if (found.Empty() && (edges & 15u) != 0) return {};
  PixelBox box;
  box.left = (edges & kTrimLeft) != 0 ? found.left : 0;
  box.right = (edges & kTrimRight) != 0 ? found.right : image.width - 1;
  box.top = (edges & kTrimTop) != 0 ? found.top : 0;
  box.bottom = (edges & kTrimBottom) != 0 ? found.bottom : image.height - 1;
  return box;
}

int CgTrim(Engine& engine, ObjectNode* source_node, ObjectNode* destination_node, int64_t p1, int64_t p2) {
  CanvasChange change;
  if (!BeginChange(engine, source_node, destination_node, change)) return 0;
  const PixelBox box = TrimBox(change.from, static_cast<uint32_t>(p1), static_cast<int8_t>(p2 & 0xFF));
  if (box.Empty()) return InstallNothing(engine, change.target_node);

  const int32_t width = box.right - box.left + 1, height = box.bottom - box.top + 1;
  const uint8_t has_transparency = change.source->has_transparency;
  const PixelPrimitiveTable& primitives = engine.render.primitives;
  PixelsView to;
  if (change.target == change.source && width == change.from.width && height == change.from.height) {
    // Nothing is cut: the picture stays where it is.
  } else if (change.target != change.source && OwnPixels(change.target, to) && to.width == width &&
             to.height == height) {
    CopyRect(primitives, to, change.from, box.left, box.top, box.right, box.bottom);
    CgDropFilteredCopy(*change.target);
  } else {
    PixelBuffer buffer = CgAllocPixels(engine, width, height, nullptr);
    if (buffer == nullptr) return -1;
    CopyRect(primitives, {buffer.get(), width, height}, change.from, box.left, box.top, box.right, box.bottom);
    CgSetPixels(*change.target, std::move(buffer), width, height);
  }
  change.target->has_transparency = has_transparency;
  Installed(engine, change.target_node);
  return 0;
}

int CgExpandCanvas(Engine& engine, ObjectNode* source_node, ObjectNode* destination_node,
                   const CanvasMargins& margins) {
  CanvasChange change;
  if (!BeginChange(engine, source_node, destination_node, change)) return 0;
  // 64 bits: margins of any 32-bit value cannot wrap into a valid size.
  const int64_t width = int64_t{margins.left} + margins.right + change.from.width;
  const int64_t height = int64_t{margins.top} + margins.bottom + change.from.height;
  if (width < 1 || height < 1) {
    ShowMessageF(engine, std::string_view(""), BuiltinText("リサイズ後のサイズが不正です。"));
    return -1;
  }
  // Refuses a width above 8192 and a height no buffer can hold.
  PixelBuffer buffer = CgAllocPixels(engine, width, height, nullptr);
  if (buffer == nullptr) return -1;
  // From here the size fits a buffer, and so 32 bits.
  const PixelsView canvas{buffer.get(), static_cast<int32_t>(width), static_cast<int32_t>(height)};
  engine.render.primitives.word_fill(canvas.pixels, static_cast<ptrdiff_t>(canvas.Bytes()),
                                     kNormalizedTransparentPixel);
  const bool grows = margins.left > 0 || margins.right > 0 || margins.top > 0 || margins.bottom > 0;
  const uint8_t has_transparency = grows ? 1 : change.source->has_transparency;
  CopyRectClipped(engine.render.primitives, canvas, change.from, -int64_t{margins.left}, -int64_t{margins.top},
                  width - margins.left - 1, height - margins.top - 1);
  CgSetPixels(*change.target, std::move(buffer), canvas.width, canvas.height);
  change.target->has_transparency = has_transparency;
  Installed(engine, change.target_node);
  return 0;
}

}  // namespace qv
