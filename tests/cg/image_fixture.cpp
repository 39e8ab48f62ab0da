/*
 * Builds BMP and PNG files in memory from plain fields, and decodes JPEG files directly with
 * libjpeg so that a test has pixels to compare with. The writers do not check the fields against
 * each other, so a header may declare a size that its rows do not fill. BMP numbers are written
 * low byte first and PNG numbers high byte first, each through its own helper. PNG parts also pass
 * through a chunk writer that adds length and checksum.
 */
#include "tests/cg/image_fixture.h"

#include <zlib.h>

#include <cstdio>

#include <jpeglib.h>

#include "base/bytes.h"
#include "base/hash.h"

namespace qv::test {
namespace {

void AppendU32Le(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}
void AppendU32Be(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// The length counts the data alone, while the CRC covers type and data; `start` is therefore taken
// after the length. An empty IEND still gets a CRC over its four letters.
void AppendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  AppendU32Be(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  AppendU32Be(out, Crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::vector<uint8_t> BmpFile::Bytes() const {
  // 54 is the 14-byte file header plus the 40-byte info header. Two palette entries move the
  // pixels to 62.
  const uint32_t offset = pixel_offset != 0 ? pixel_offset : static_cast<uint32_t>(54 + palette.size() * 4);
  std::vector<uint8_t> out = {'B', 'M'};
  AppendU32Le(out, static_cast<uint32_t>(offset + rows.size()));
  AppendU32Le(out, 0);
  AppendU32Le(out, offset);
  AppendU32Le(out, 40);
  AppendU32Le(out, static_cast<uint32_t>(width));
  AppendU32Le(out, static_cast<uint32_t>(height));
  AppendU32Le(out, 1u | (uint32_t{bits} << 16));  // planes, bit count
  AppendU32Le(out, compression);
  for (int i = 0; i < 3; ++i) AppendU32Le(out, 0);  // image size, resolution
  AppendU32Le(out, colours_used);
  AppendU32Le(out, 0);
  for (uint32_t colour : palette) AppendU32Le(out, colour);
  // Fills the gap up to a larger `pixel_offset` with zeros. The maximum keeps a smaller offset
  // from cutting off bytes already written.
  out.resize(std::max<size_t>(out.size(), offset), 0);
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

std::vector<uint8_t> PngFile::Bytes() const {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  AppendU32Be(header, static_cast<uint32_t>(width));
  AppendU32Be(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {depth, colour_type, 0, 0, 0});
  AppendChunk(out, "IHDR", header);
  if (!palette.empty()) AppendChunk(out, "PLTE", palette);
  if (!transparency.empty()) AppendChunk(out, "tRNS", transparency);
  std::vector<uint8_t> raw;
  for (const std::vector<uint8_t>& row : rows) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), row.begin(), row.end());
  }
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packed_size);
  compress(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()));
  // compress has replaced the upper bound in `packed_size` with the real length, so the unused
  // tail is dropped.
  packed.resize(packed_size);
  AppendChunk(out, "IDAT", packed);
  AppendChunk(out, "IEND", {});
  return out;
}

JpegReference DecodeJpegReference(const std::vector<uint8_t>& file, bool native) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // Must be set before the decompressor is created, which already reports through it. The standard
  // handler ends the process on a fatal error, so `file` has to be decodable.
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  // Reading the header picks a default output space, so the override goes after it and before
  // decompression starts.
  if (!native) info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  JpegReference out;
  out.width = static_cast<int32_t>(info.output_width);
  out.height = static_cast<int32_t>(info.output_height);
  out.components = info.output_components;
  const size_t stride = static_cast<size_t>(out.components) * static_cast<size_t>(out.width);
  out.samples.resize(stride * out.height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.samples.data() + stride * info.output_scanline;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

}  // namespace qv::test
