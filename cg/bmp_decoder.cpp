// Uncompressed Windows BMP files: 1, 4 and 8 bits through a palette,
// 16 bits as X1 R5 G5 B5, 24 bits B, G, R and 32 bits B, G, R, A. Rows are
// stored bottom-up, each padded to a multiple of 4 bytes.
//
// Every size comes from the file, so each is checked against the file's
// length before anything is read or allocated: the header, the palette
// and the pixel rows must all lie inside the file.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "base/bytes.h"
#include "cg/cg_record.h"
#include "cg/decoder_support.h"
#include "cg/image_loader.h"
#include "cg/pixel_rows.h"
#include "core/engine.h"

namespace qv {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
// The palette always follows a 40-byte information header, whatever size
// the header claims.
constexpr size_t kPaletteStart = kFileHeaderBytes + kInfoHeaderBytes;
constexpr int32_t kMaxImageSide = 8192;

// The fields the decoder reads, from the file header and the information
// header that follows it.
struct BmpHeader {
  uint32_t pixel_offset = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bit_count = 0;
  uint32_t compression = 0;
  uint32_t colours_used = 0;
};

BmpHeader ReadHeader(const uint8_t* file) {
  const uint8_t* info = file + kFileHeaderBytes;
  BmpHeader header;
  header.pixel_offset = LoadU32Le(file + 10);
  header.width = LoadI32Le(info + 4);
  header.height = LoadI32Le(info + 8);
  header.bit_count = LoadU16Le(info + 14);
  header.compression = LoadU32Le(info + 16);
  header.colours_used = LoadU32Le(info + 32);
  return header;
}

// Bytes of one stored row, padded to a multiple of 4; 0 for the bit counts
// whose pixels are not decoded.
uint64_t StoredRowBytes(int bit_count, int64_t width) {
  switch (bit_count) {
    case 1: return static_cast<uint64_t>((width + 31) / 32 * 4);
    case 4: return static_cast<uint64_t>((width + 7) / 8 * 4);
    case 8: return static_cast<uint64_t>((width + 3) & ~int64_t{3});
    case 16: return static_cast<uint64_t>((width * 2 + 3) & ~int64_t{3});
    case 24: return static_cast<uint64_t>((width * 3 + 3) & ~int64_t{3});
    case 32: return static_cast<uint64_t>(width * 4);
    default: return 0;
  }
}

bool IsPaletteDepth(int bit_count) { return bit_count == 1 || bit_count == 4 || bit_count == 8; }

// The palette of a 1, 4 or 8-bit file: the colours-used count of entries
// (0 meaning all of them, a larger count clamped), each made opaque; the
// entries the file leaves out are opaque black. False when the entries run
// past the end of the file.
bool ReadPalette(std::span<const uint8_t> file, const BmpHeader& header, std::array<uint32_t, 256>& palette) {
  const uint32_t capacity = 1u << header.bit_count;
  const uint32_t count = header.colours_used == 0 ? capacity : std::min(header.colours_used, capacity);
  if (kPaletteStart + uint64_t{count} * 4 > file.size()) return false;
  palette.fill(0xFF000000u);
  for (uint32_t i = 0; i < count; ++i) palette[i] = 0xFF000000u | LoadU32Le(file.data() + kPaletteStart + i * 4);
  return true;
}

// One stored row into B, G, R, A pixels.
void ConvertRow(const uint8_t* row, const BmpHeader& header, const std::array<uint32_t, 256>& palette,
                uint8_t* out) {
  const auto width = static_cast<size_t>(header.width);
  switch (header.bit_count) {
    case 1:
    case 4:
    case 8: PaletteRowToBgra(row, header.bit_count, palette.data(), out, width); break;
    case 16: Bgr555RowToBgra(row, out, width); break;
    case 24: BgrRowToBgra(row, out, width); break;
    case 32: std::copy_n(row, width * kBytesPerPixel, out); break;
    default: break;
  }
}

// The checks and the decoding of a file image: 0, or the message number
// that refuses it.
MessageNumber DecodeBmpImage(Engine& engine, std::span<const uint8_t> file, CgRecord& record, bool& allocated) {
  allocated = false;
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') return kNotBmpMessage;
  // Too short to hold the two headers: not a usable BMP either.
  if (file.size() < kPaletteStart) return kNotBmpMessage;
  const BmpHeader header = ReadHeader(file.data());
  if (header.pixel_offset <= 10) return kBmpPixelOffsetMessage;
  if (header.width > kMaxImageSide || header.height > kMaxImageSide) return kImageTooLargeMessage;
  if (header.height < 0) return kTopDownBmpMessage;
  // An image without pixels, or with a negative width, is a damaged header.
  if (header.width <= 0 || header.height == 0) return kNotBmpMessage;
  if ((header.bit_count == 4 || header.bit_count == 8) && header.compression != 0) return kCompressedBmpMessage;

  std::array<uint32_t, 256> palette{};
  if (IsPaletteDepth(header.bit_count) && !ReadPalette(file, header, palette)) return kBmpPixelOffsetMessage;
  const uint64_t row_bytes = StoredRowBytes(header.bit_count, header.width);
  if (uint64_t{header.pixel_offset} + row_bytes * static_cast<uint64_t>(header.height) > file.size()) {
    return kBmpPixelOffsetMessage;
  }

  uint8_t* pixels = InstallImagePixels(engine, record, header.width, header.height);
  if (pixels == nullptr) return 0;  // reported by the allocation
  allocated = true;
  if (row_bytes == 0) {
    // Bit counts we do not decode: the image stays wholly transparent.
    record.has_transparency = 1;
    return 0;
  }
  if (header.bit_count == 32) record.has_transparency = 1;
  const size_t out_stride = static_cast<size_t>(header.width) * kBytesPerPixel;
  for (int32_t stored = 0; stored < header.height; ++stored) {
    const uint8_t* row = file.data() + header.pixel_offset + row_bytes * static_cast<uint64_t>(stored);
    uint8_t* out = pixels + out_stride * static_cast<size_t>(header.height - 1 - stored);
    ConvertRow(row, header, palette, out);
  }
  return 0;
}

}  // namespace

int DecodeBmp(Engine& engine, FileLocation& location, CgRecord& record, std::string_view name) {
  if (ReadImageFile(engine, location, name) != 0) return -1;
  bool allocated = false;
  const MessageNumber refusal = DecodeBmpImage(engine, location.data, record, allocated);
  location.data = {};
  if (refusal != 0) {
    ReportImageError(engine, refusal, name);
    return -1;
  }
  return allocated ? 0 : -1;
}

}  // namespace qv
