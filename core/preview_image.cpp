/*
 * Fetches a stored BMP out of the program file and turns it into tightly packed B, G, R, A rows.
 * ReadPreviewImage needs the appended-pack fields of the index filled beforehand and returns raw
 * bytes in the form DecodePreviewImage takes; the decoder touches no engine state. Both return
 * nullopt at the first check that fails, so a caller gets a whole result or none.
 */
#include "core/preview_image.h"

#include <cstdlib>

#include "base/bytes.h"
#include "core/appended_data.h"
#include "core/engine.h"

namespace qv {

namespace {

constexpr size_t kInfoHeaderAt = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint16_t kBitsPerPixel = 24;
constexpr uint32_t kUncompressed = 0;  // BI_RGB

}  // namespace

std::optional<PreviewPicture> DecodePreviewImage(std::span<const uint8_t> bmp) {
  if (bmp.size() < kPreviewPixelsOffset) return std::nullopt;
  const uint8_t* info = bmp.data() + kInfoHeaderAt;
  const int32_t width = LoadI32Le(info + 4);
  const int32_t stored_height = LoadI32Le(info + 8);
  if (LoadU32Le(info) != kInfoHeaderBytes || LoadU16Le(info + 14) != kBitsPerPixel ||
      LoadU32Le(info + 16) != kUncompressed) {
    return std::nullopt;
  }
  // A negative height stores the rows top-down; INT32_MIN has no size.
  if (width <= 0 || stored_height == 0 || stored_height == INT32_MIN) return std::nullopt;
  const uint64_t height = static_cast<uint64_t>(std::llabs(stored_height));
  // Stored rows are padded to a multiple of 4 bytes: a width of 5 needs 15, and (15 + 3) & ~3
  // gives 16.
  const uint64_t row_bytes = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t{3};
  // Both factors are below 2^33, so the product cannot overflow.
  if (row_bytes * height > bmp.size() - kPreviewPixelsOffset) return std::nullopt;

  PreviewPicture picture;
  picture.width = width;
  picture.height = static_cast<int>(height);
  // A stored row has at least 3 bytes per pixel, so after the check above this buffer is at most a
  // third larger than the input.
  picture.bgra.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  for (uint64_t y = 0; y < height; ++y) {
    // With a stored height of 3, output row 0 comes from stored row 2; with -3 it comes from row
    // 0.
    const uint64_t stored_row = stored_height > 0 ? height - 1 - y : y;
    const uint8_t* from = bmp.data() + kPreviewPixelsOffset + stored_row * row_bytes;
    uint8_t* to = picture.bgra.data() + y * static_cast<uint64_t>(width) * 4;
    for (int32_t x = 0; x < width; ++x, from += 3, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = 255;
    }
  }
  return picture;
}

std::optional<std::vector<uint8_t>> ReadPreviewImage(Engine& engine) {
  const AppendedPack& appended = engine.core.files.packs.appended;
  if (appended.program_file.empty() || appended.preview_size > kMaxPreviewBytes) return std::nullopt;
  std::unique_ptr<platform::File> file =
      engine.platform.files->Open(appended.program_file, platform::OpenMode::kRead);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes(appended.preview_size);
  if (!file->ReadAt(appended.bare_size + kAppendedHeaderBytes, bytes.data(), bytes.size())) return std::nullopt;
  return bytes;
}

}  // namespace qv
