#include "cg/cg_save_codec.h"

#include <cstring>
#include <new>

#include "base/bytes.h"
#include "cg/cg_commands.h"
#include "cg/cg_record.h"
#include "companion/zlib_companion.h"
#include "core/engine.h"
#include "core/frame_pacer.h"
#include "core/messages.h"
#include "core/object_tree.h"

namespace qv {
namespace {

constexpr int kCgImageZlibLevel = 9;
// A restored CG stands first among its siblings.
constexpr int64_t kRestoredCgPriority = 1;

// The bytes of width x height pixels (never more than 2^33: no overflow).
uint64_t PixelBytes(int32_t width, int32_t height) {
  return uint64_t(uint32_t(width)) * uint32_t(height) * kBytesPerPixel;
}

bool HasTransparentPixel(std::span<const uint8_t> pixels) {
  for (size_t at = kAlphaByte; at < pixels.size(); at += kBytesPerPixel) {
    if (pixels[at] != 255) return true;
  }
  return false;
}

}  // namespace

bool BuildCgImage(const CgRecord& cg, std::vector<uint8_t>& image) {
  if (cg.width < 0 || cg.height < 0) return false;
  // No pixel buffer is larger; a size without pixels cannot ask for more.
  const uint64_t pixel_bytes = PixelBytes(cg.width, cg.height);
  if (pixel_bytes > kMaxPixelBufferBytes) return false;
  try {
    image.assign(kCgImageHeaderBytes + pixel_bytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  StoreU32Le(image.data(), kCgRecordImageBytes);
  StoreU32Le(image.data() + 4, static_cast<uint32_t>(pixel_bytes));
  StoreU32Le(image.data() + 8 + kCgImageWidthAt, static_cast<uint32_t>(cg.width));
  StoreU32Le(image.data() + 8 + kCgImageHeightAt, static_cast<uint32_t>(cg.height));
  uint8_t* out = image.data() + kCgImageHeaderBytes;
  if (HoldsPixelsOfItsSize(cg)) {
    if (pixel_bytes > 0) std::memcpy(out, cg.pixels, pixel_bytes);
  } else {
    for (uint64_t at = 0; at < pixel_bytes; at += kBytesPerPixel) StoreU32Le(out + at, kNormalizedTransparentPixel);
  }
  return true;
}

int RestoreCgRecord(Engine& engine, ObjectNode* node, std::string_view path, std::span<const uint8_t> image) {
  auto damaged = [&]() {
    ShowScriptError(engine, kSaveDamagedCgImageMessage, StopRun::kYes);
    return -1;
  };
  if (image.size() < kCgImageHeaderBytes || LoadU32Le(image.data()) != kCgRecordImageBytes) return damaged();
  const int32_t width = LoadI32Le(image.data() + 8 + kCgImageWidthAt);
  const int32_t height = LoadI32Le(image.data() + 8 + kCgImageHeightAt);
  if (width < 0 || height < 0) return damaged();
  // The pixels must be in the image before anything is allocated for them.
  const uint64_t pixel_bytes = PixelBytes(width, height);
  const std::span<const uint8_t> pixels = image.subspan(kCgImageHeaderBytes);
  if (pixel_bytes > pixels.size()) return damaged();
  PixelBuffer buffer = CgAllocPixels(engine, width, height, nullptr);
  if (buffer == nullptr) return -1;

  // The old CG goes only once the new one can be made.
  if (node != nullptr) {
    InvalidateLayer(engine, node);
    CgNodeFree(engine, *node);
  }
  ObjectNode* restored = CreateObjectAtPath(engine, engine.core.objects.cg, path, false, kRestoredCgPriority);
  CgRecord* record = AttachNewCgRecord(engine, restored);
  if (record == nullptr) return -1;
  CgSetPixels(*record, std::move(buffer), width, height);
  if (pixel_bytes > 0) std::memcpy(record->pixels, pixels.data(), pixel_bytes);
  // The compositor blends with source alpha only for CGs that say so.
  record->has_transparency = HasTransparentPixel(pixels.first(pixel_bytes)) ? 1 : 0;
  InvalidateLayer(engine, restored);
  engine.cg->layers_changed = 1;
  ResetFrameClock(engine);
  return 0;
}

namespace {

// The pending record of kind 1: the CG's image, zlib-compressed at level
// 9. 0, or -1 after the save's memory box.
int BuildCgRecord(Engine& engine, const ObjectNode& node, std::vector<uint8_t>& record) {
  const companion::ZlibCompressFn compress = engine.core.companions.zlib_compress;
  auto fail = [&]() {
    record.clear();
    ShowSaveMemoryBox(engine);
    return -1;
  };
  const CgRecord* cg = CgRecordOf(&node);
  std::vector<uint8_t> image;
  if (cg == nullptr || compress == nullptr || !BuildCgImage(*cg, image)) return fail();
  const auto raw_size = static_cast<uint32_t>(image.size());
  uint32_t length = companion::ZlibCompressBound(raw_size);
  try {
    record.clear();
    PutRecordHeader(record, SaveRecordKind::kCgImage, 0, 0, raw_size);
    record.resize(kRecordHeaderBytes + length);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (compress(record.data() + kRecordHeaderBytes, &length, image.data(), raw_size, kCgImageZlibLevel) != 0) {
    return fail();
  }
  record.resize(kRecordHeaderBytes + length);
  PatchU32(record, 4, length);
  return 0;
}

}  // namespace

void InstallCgSaveCodec(SaveRecordCodecTable& codecs) {
  codecs[static_cast<size_t>(SaveRecordKind::kCgImage)] = SaveRecordCodec{BuildCgRecord, RestoreCgRecord};
}

}  // namespace qv
