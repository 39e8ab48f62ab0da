// The BMP, WebP and PNG writers (JPEG has its own file, for libjpeg).
#include "cg/image_writers.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/text_encoding.h"
#include "cg/cg_record.h"
#include "cg/pixel_rows.h"
#include "cg/writer_support.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {
namespace {

constexpr size_t kBmpHeaderBytes = 54;
// The WebP encoder's output buffer: 1.2 times the raw pixels, at least 1 MiB.
constexpr uint64_t kMinWebpOutputBytes = 1048576;
// The fixed speed/size trade-off of the WebP encoder (its slowest, smallest).
constexpr int32_t kWebpMethod = 6;
constexpr int kWebpLosslessQuality = 101;

// The 54 bytes of a 24-bit bottom-up BMP header.
void WriteBmpHeader(uint8_t* header, int32_t width, int32_t height, uint32_t image_bytes) {
  std::fill_n(header, kBmpHeaderBytes, uint8_t{0});
  header[0] = 'B';
  header[1] = 'M';
  StoreU32Le(header + 2, static_cast<uint32_t>(kBmpHeaderBytes) + image_bytes);
  StoreU32Le(header + 10, static_cast<uint32_t>(kBmpHeaderBytes));
  StoreU32Le(header + 14, 40);
  StoreU32Le(header + 18, static_cast<uint32_t>(width));
  StoreU32Le(header + 22, static_cast<uint32_t>(height));
  StoreU16Le(header + 26, 1);
  StoreU16Le(header + 28, 24);
}

}  // namespace

ImageFileBuffer::ImageFileBuffer() : stream_(open_memstream(&bytes_, &size_)) {}

ImageFileBuffer::~ImageFileBuffer() {
  if (stream_ != nullptr) std::fclose(stream_);
  std::free(bytes_);
}

bool ImageFileBuffer::WriteTo(const Engine& engine, std::string_view path) {
  if (stream_ == nullptr) return false;
  // The buffer and its size are final once the stream is closed.
  const bool streamed = std::ferror(stream_) == 0 && std::fclose(stream_) == 0;
  stream_ = nullptr;
  if (!streamed) return false;
  return engine.platform.files->WriteWholeFile(
      path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes_), size_));
}

uint64_t WebpOutputCapacity(int32_t width, int32_t height) {
  // width x height x 4 x 1.2, truncated, in exact integer arithmetic.
  const uint64_t scaled = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * kBytesPerPixel * 6 / 5;
  return std::max(scaled, kMinWebpOutputBytes);
}

int SaveBMP(Engine& engine, const CgRecord& record, std::string_view path) {
  if (!HoldsPixelsOfItsSize(record)) return -1;
  const auto width = static_cast<size_t>(record.width);
  const auto height = static_cast<size_t>(record.height);
  const size_t row_bytes = (width * 3 + 3) & ~size_t{3};
  const uint64_t image_bytes = uint64_t{row_bytes} * height;
  if (image_bytes > UINT32_MAX - kBmpHeaderBytes) return -1;
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(kBmpHeaderBytes + image_bytes, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  WriteBmpHeader(bytes.data(), record.width, record.height, static_cast<uint32_t>(image_bytes));
  for (size_t y = 0; y < height; ++y) {
    // The image's last row is stored first.
    BgraRowToBgr(record.pixels + (height - 1 - y) * width * kBytesPerPixel,
                 bytes.data() + kBmpHeaderBytes + y * row_bytes, width);
  }
  if (!engine.platform.files->WriteWholeFile(path, bytes)) {
    // Named as the other writers name theirs: a full disk fails here too.
    ShowMessageF(engine, std::nullopt, "File Create Error.\r\n\r\n%s", path);
    return -1;
  }
  return 0;
}

int SaveWEBP(Engine& engine, const CgRecord& record, std::string_view path, int quality) {
  const CompanionEntries& webp = engine.core.companions;
  if (!HoldsPixelsOfItsSize(record) || webp.webp_encode == nullptr) return -1;
  const uint64_t capacity = WebpOutputCapacity(record.width, record.height);
  std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[capacity]);
  size_t length = 0;
  if (output != nullptr) {
    length = webp.webp_encode(record.pixels, output.get(), capacity, record.width, record.height, kWebpMethod,
                              quality == kWebpLosslessQuality ? -1 : quality);
  }
  // Neither a missing buffer nor a failed encoding may pass for a written
  // file.
  if (length == 0) {
    ShowMessageText(engine, std::nullopt, BuiltinText("エンコードエラー."));
    return -1;
  }
  if (!engine.platform.files->WriteWholeFile(path, std::span<const uint8_t>(output.get(), length))) {
    ShowMessageF(engine, std::nullopt, "[SaveWEBP] File Create Error.\r\n\r\n%s", path);
    return -1;
  }
  return 0;
}

int SavePNG(Engine& engine, const CgRecord& record, std::string_view path, int level) {
  const CompanionEntries& png = engine.core.companions;
  if (!HoldsPixelsOfItsSize(record) || png.png_encode == nullptr) return -1;
  ImageFileBuffer file;
  // The encoder reports failure by its result only: a half-encoded image
  // must not pass for a saved one.
  if (file.stream() != nullptr &&
      png.png_encode(file.stream(), record.pixels, record.width, record.height, record.has_transparency, level) != 0) {
    return -1;
  }
  if (!file.WriteTo(engine, path)) {
    ShowMessageF(engine, std::nullopt, "[SavePNG] File Create Error.\r\n\r\n%s", path);
    return -1;
  }
  return engine.run.flags.quit ? 1 : 0;
}

}  // namespace qv
