/*
 * Assembles a GIF in memory by appending finished blocks to bytes_ in the order the caller asks
 * for them. The constructor writes the signature, screen and global table; the block methods add
 * to the end and return *this, so calls chain. No order is enforced: GraphicControl has to come
 * just before the image it governs, and Trailer last. Image data passes through GifLzwEncode and
 * BitPacker, then AppendSubBlocks cuts the bytes into length-prefixed pieces.
 */
#include "tools/gif_writer.h"

#include <array>
#include <stdexcept>
#include <unordered_map>

#include "tools/byte_writer.h"

namespace qv::tools {
namespace {

// The flags' size field of a colour table of `count` entries.
uint8_t TableSizeBits(size_t triples) {
  // `triples` is a length in bytes: 12 bytes are 4 entries, which equals 2 << 1, so the field is
  // 1.
  const size_t count = triples / 3;
  for (uint8_t bits = 0; bits < 8; ++bits) {
    if (count == (size_t{2} << bits)) return bits;
  }
  throw std::invalid_argument("a GIF colour table holds 2, 4, ... 256 entries");
}

// Writes a length byte before each piece and a zero length to end the chain: 600 bytes at 255
// become pieces of 255, 255 and 90. Empty data leaves just the terminator. A block size of 0 would
// never advance, and one above 255 would not fit the length byte.
void AppendSubBlocks(std::vector<uint8_t>& out, const uint8_t* data, size_t size, int block_size) {
  if (block_size < 1 || block_size > 255) throw std::invalid_argument("sub-blocks hold 1 to 255 bytes");
  for (size_t at = 0; at < size; at += static_cast<size_t>(block_size)) {
    const size_t length = std::min(size - at, static_cast<size_t>(block_size));
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), data + at, data + at + length);
  }
  out.push_back(0);
}

// Codes are packed from the lowest bit up. Fewer than 8 bits wait in `buffer` between calls, so a
// 12-bit code makes at most 19 and cannot overflow it.
struct BitPacker {
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int count = 0;
  void Put(int code, int size) {
    buffer |= static_cast<uint32_t>(code) << count;
    count += size;
    while (count >= 8) {
      bytes.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      count -= 8;
    }
  }
  void Flush() {
    if (count > 0) bytes.push_back(static_cast<uint8_t>(buffer));
    buffer = 0;
    count = 0;
  }
};

}  // namespace

// Indices must be below `clear`, because `clear` and `end` take the two codes after the literals.
// A single index 1 at minimum size 2 gives the 3-bit codes 4, 1, 5, packed as the bytes 4C 01.
std::vector<uint8_t> GifLzwEncode(const std::vector<uint8_t>& indices, int minimum_code_size, bool clear_when_full) {
  const int clear = 1 << minimum_code_size;
  const int end = clear + 1;
  BitPacker out;
  int size = minimum_code_size + 1;
  int next = clear + 2;
  std::unordered_map<uint32_t, int> table;  // (prefix << 8 | byte) -> code
  out.Put(clear, size);
  if (indices.empty()) {
    out.Put(end, size);
    out.Flush();
    return out.bytes;
  }
  int current = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const uint32_t key = static_cast<uint32_t>(current) << 8 | indices[i];
    const auto found = table.find(key);
    if (found != table.end()) {
      current = found->second;
      continue;
    }
    out.Put(current, size);
    if (next < 4096) {
      table[key] = next++;
      // The decoder adds its entry one code later: it reads the next code
      // with one more bit once its table reaches the power of two.
      if (next > (1 << size) && size < 12) ++size;
    } else if (clear_when_full) {
      // The clear code still goes out at the old width; the decoder drops to the short one after
      // reading it.
      out.Put(clear, size);
      table.clear();
      size = minimum_code_size + 1;
      next = clear + 2;
    }
    current = indices[i];
  }
  out.Put(current, size);
  // The decoder adds one more entry on reading the last code, so the end code may need the wider
  // form: with next at 8 and size 3, it is written in 4 bits.
  if (next < 4096 && next >= (1 << size) && size < 12) ++size;
  out.Put(end, size);
  out.Flush();
  return out.bytes;
}

std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& indices, int32_t width, int32_t height) {
  std::vector<uint8_t> out;
  out.reserve(indices.size());
  // First row and step of each pass: 8 rows are stored as 0, 4, 2, 6, 1, 3, 5, 7.
  constexpr std::array<std::array<int32_t, 2>, 4> kPasses = {{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
  for (const auto& [first, step] : kPasses) {
    for (int32_t row = first; row < height; row += step) {
      const auto begin = indices.begin() + static_cast<ptrdiff_t>(row) * width;
      out.insert(out.end(), begin, begin + width);
    }
  }
  return out;
}

GifWriter::GifWriter(int32_t width, int32_t height, const std::vector<uint8_t>& global_colours, bool gif89a) {
  ByteWriter header;
  header.Text(gif89a ? "GIF89a" : "GIF87a").U16(static_cast<uint16_t>(width)).U16(static_cast<uint16_t>(height));
  header.U8(global_colours.empty() ? 0 : static_cast<uint8_t>(0xF0 | TableSizeBits(global_colours.size())));
  header.U8(0).U8(0).Bytes(global_colours);
  bytes_ = header.Take();
}

GifWriter& GifWriter::GraphicControl(int disposal, bool transparency, int delay, int transparent_index) {
  ByteWriter block;
  block.U8(0x21).U8(0xF9).U8(4);
  block.U8(static_cast<uint8_t>((disposal & 7) << 2 | (transparency ? 1 : 0)));
  block.U16(static_cast<uint16_t>(delay)).U8(static_cast<uint8_t>(transparent_index)).U8(0);
  return Raw(block.Take());
}

GifWriter& GifWriter::Loop(int count) {
  const std::array<uint8_t, 3> data = {1, static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
  return Application("NETSCAPE2.0", std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

GifWriter& GifWriter::Extension(uint8_t label, std::string_view data, int block_size) {
  bytes_.push_back(0x21);
  bytes_.push_back(label);
  AppendSubBlocks(bytes_, reinterpret_cast<const uint8_t*>(data.data()), data.size(), block_size);
  return *this;
}

GifWriter& GifWriter::Application(std::string_view identifier, std::string_view data, int block_size) {
  if (identifier.size() != 11) throw std::invalid_argument("an application identifier has 11 bytes");
  bytes_.push_back(0x21);
  bytes_.push_back(0xFF);
  bytes_.push_back(11);
  bytes_.insert(bytes_.end(), identifier.begin(), identifier.end());
  AppendSubBlocks(bytes_, reinterpret_cast<const uint8_t*>(data.data()), data.size(), block_size);
  return *this;
}

GifWriter& GifWriter::Image(const GifImage& image) {
  if (image.indices.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) {
    throw std::invalid_argument("a GIF image needs width x height indices");
  }
  // Built apart from bytes_, so a throw from the table or block size check leaves the file as it
  // was.
  ByteWriter block;
  block.U8(0x2C).U16(static_cast<uint16_t>(image.left)).U16(static_cast<uint16_t>(image.top));
  block.U16(static_cast<uint16_t>(image.width)).U16(static_cast<uint16_t>(image.height));
  uint8_t flags = image.interlaced ? 0x40 : 0;
  if (!image.local_colours.empty()) flags |= static_cast<uint8_t>(0x80 | TableSizeBits(image.local_colours.size()));
  block.U8(flags).Bytes(image.local_colours).U8(static_cast<uint8_t>(image.minimum_code_size));
  std::vector<uint8_t> out = block.Take();
  const std::vector<uint8_t> stored =
      image.interlaced ? InterlaceRows(image.indices, image.width, image.height) : image.indices;
  const std::vector<uint8_t> data = GifLzwEncode(stored, image.minimum_code_size, image.clear_when_full);
  AppendSubBlocks(out, data.data(), data.size(), image.block_size);
  return Raw(out);
}

// Code 6 stands for two zeros, 7 for three, and so on to 4095 for 4091. The growing run alone
// takes 5,632 bytes, so a smaller `data_bytes` has no effect. The data stops without an end code.
GifWriter& GifWriter::ExpandingImage(int32_t width, int32_t height, bool interlaced, size_t data_bytes) {
  constexpr int kMinimumCodeSize = 2;
  constexpr int kClear = 1 << kMinimumCodeSize;
  constexpr int kLongest = 4095;
  ByteWriter block;
  block.U8(0x2C).U16(0).U16(0).U16(static_cast<uint16_t>(width)).U16(static_cast<uint16_t>(height));
  block.U8(interlaced ? 0x40 : 0).U8(kMinimumCodeSize);
  std::vector<uint8_t> out = block.Take();
  BitPacker codes;
  int size = kMinimumCodeSize + 1;
  codes.Put(kClear, size);
  codes.Put(0, size);
  // Each code is the one about to be added: the last string and one more 0.
  for (int next = kClear + 2; next <= kLongest; ++next) {
    codes.Put(next, size);
    // Widens one step sooner than GifLzwEncode, since the code sent here is the decoder's newest
    // entry: after 7, code 8 needs 4 bits.
    if (next + 1 >= (1 << size) && size < 12) ++size;
  }
  while (codes.bytes.size() < data_bytes) codes.Put(kLongest, 12);
  codes.Flush();
  AppendSubBlocks(out, codes.bytes.data(), codes.bytes.size(), 255);
  return Raw(out);
}

GifWriter& GifWriter::Raw(const std::vector<uint8_t>& bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return *this;
}

GifWriter& GifWriter::Trailer() {
  bytes_.push_back(0x3B);
  return *this;
}

}  // namespace qv::tools
