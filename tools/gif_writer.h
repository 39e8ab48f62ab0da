// GIF files for tests, fuzz seeds and benchmarks, written block by block so
// that a test decides every feature: colour tables, graphic control,
// looping and other extensions, interlacing, the size of the data's
// sub-blocks, whether the LZW table is cleared when it fills, and the
// trailer. The LZW encoder is written here on its own, apart from the
// engine's decoder.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv::tools {

struct GifImage {
  int32_t left = 0, top = 0, width = 1, height = 1;
  bool interlaced = false;
  // R, G, B triples of a local colour table (2 to 256 entries, a power of
  // two); empty: none.
  std::vector<uint8_t> local_colours;
  // width x height indices, rows top-down.
  std::vector<uint8_t> indices;
  int minimum_code_size = 8;
  // When the table reaches 4096 codes: a clear code, or (false) go on with
  // the full table at 12 bits.
  bool clear_when_full = true;
  // Data bytes per sub-block, 1..255.
  int block_size = 255;
};

class GifWriter {
 public:
  // The signature and the logical screen; `global_colours` as for a local
  // table (empty: none).
  GifWriter(int32_t width, int32_t height, const std::vector<uint8_t>& global_colours, bool gif89a = true);

  GifWriter& GraphicControl(int disposal, bool transparency, int delay, int transparent_index);
  GifWriter& Loop(int count);  // the "NETSCAPE2.0" application extension
  // Any extension: the label, then `data` in sub-blocks of `block_size`.
  GifWriter& Extension(uint8_t label, std::string_view data, int block_size = 255);
  // An application extension with its 11-byte identifier and data blocks.
  GifWriter& Application(std::string_view identifier, std::string_view data, int block_size = 255);
  GifWriter& Image(const GifImage& image);
  // An image of width x height at 0, 0 whose data, about `data_bytes` long,
  // expands to as many indices as LZW allows: strings of index 0 grown by
  // one up to the longest the table holds, then that one repeated (about
  // 2,700 indices per byte).
  GifWriter& ExpandingImage(int32_t width, int32_t height, bool interlaced, size_t data_bytes);
  GifWriter& Raw(const std::vector<uint8_t>& bytes);
  GifWriter& Trailer();

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// The LZW codes of `indices` packed into bytes (no sub-blocks).
std::vector<uint8_t> GifLzwEncode(const std::vector<uint8_t>& indices, int minimum_code_size,
                                  bool clear_when_full);

// Indices in the order an interlaced image stores its rows.
std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& indices, int32_t width, int32_t height);

}  // namespace qv::tools
