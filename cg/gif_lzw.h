// The variable-length LZW of GIF image data: codes of 2 to 12 bits, least
// significant bit first, read from the image's chain of sub-blocks. A
// decoder is made for one image and hands its index bytes out row by row;
// the bytes of a string that do not fit in one row wait for the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace qv {

inline constexpr int kGifMaxCodes = 4096;  // 12-bit codes

class GifLzwDecoder {
 public:
  // `file` is the whole file image; the data's sub-blocks start at `offset`
  // (just after the minimum code size byte). A minimum code size above 11
  // leaves no room for the table: such an image decodes as index 0.
  GifLzwDecoder(std::span<const uint8_t> file, size_t offset, int minimum_code_size);

  // The next `count` index bytes of the image into `destination`. After the
  // end code nothing more is written; a code that is neither in the table
  // nor the next one to be added stops this row, whose rest stays as it was.
  // Once the data has run out every further index is 0.
  void DecodeLine(uint8_t* destination, size_t count);

  // Nothing but index 0 can follow: the data has ended (and every bit left
  // is 0) or the end code has come. Rows not yet decoded can be left as 0.
  bool OnlyZerosFollow() const { return pending_left_ == 0 && (ended_ || (data_ended_ && bit_buffer_ == 0)); }

  // Skips the sub-blocks the rows did not need: the file offset just past
  // the image's zero-length block (or the file's end).
  size_t SkipRemainingData();

 private:
  uint8_t NextByte();
  int ReadCode();
  void ResetTable();

  std::span<const uint8_t> file_;
  size_t offset_;
  size_t block_left_ = 0;
  bool data_ended_ = false;
  bool ended_ = false;
  uint64_t bit_buffer_ = 0;
  int bit_count_ = 0;

  int clear_code_ = 0;
  int end_code_ = 0;
  int minimum_code_size_ = 0;
  int code_size_ = 0;
  int next_free_ = 0;
  int previous_ = -1;

  // The rest of the string that did not fit in the last row.
  std::array<uint8_t, kGifMaxCodes> pending_{};
  size_t pending_at_ = 0;
  size_t pending_left_ = 0;

  std::array<uint16_t, kGifMaxCodes> prefix_{};
  std::array<uint16_t, kGifMaxCodes> length_{};
  std::array<uint8_t, kGifMaxCodes> suffix_{};
  std::array<uint8_t, kGifMaxCodes> first_{};
};

}  // namespace qv
