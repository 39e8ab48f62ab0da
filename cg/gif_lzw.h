// The variable-length LZW of GIF image data: codes of 2 to 12 bits, least
// significant bit first, read from the image's chain of sub-blocks. A
// decoder is made for one image and hands its index bytes out row by row;
// the bytes of a string that do not fit in one row wait for the next.
//
// Indices can also be read past without being written. That costs a few
// steps per code, whatever the length of the strings, so a hostile image
// whose codes expand to far more pixels than are kept costs time in
// proportion to its bytes, not to its declared size.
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

  // The next `count` index bytes of the image into `destination`, or read
  // past when it is null. Returns how many were taken: fewer than `count`
  // after the end code, or when a code that is neither in the table nor the
  // next one to be added stops this row (its rest stays as it was). Once
  // the data has run out every further index is 0.
  uint64_t DecodeLine(uint8_t* destination, uint64_t count);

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
  // The next code of the stream with the table grown by it; kRowStops
  // after the end code or at a damaged code.
  int NextString();
  // The first `count` bytes of the pending tail into `out` (or dropped).
  void TakePending(uint8_t* out, uint64_t count);
  // The code whose string is the first `length` bytes of `code`'s string.
  int PrefixOfLength(int code, int length) const;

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

  // The last `pending_left_` bytes of the string of `pending_code_` did not
  // fit in the last row. The table does not change until they are taken.
  int pending_code_ = 0;
  uint64_t pending_left_ = 0;

  std::array<uint16_t, kGifMaxCodes> prefix_{};
  // A shorter prefix of each string, chosen so that the prefix of any
  // length is reached in a logarithmic number of steps (skew-binary jump
  // pointers); literal codes point to themselves.
  std::array<uint16_t, kGifMaxCodes> jump_{};
  std::array<uint16_t, kGifMaxCodes> length_{};
  std::array<uint8_t, kGifMaxCodes> suffix_{};
  std::array<uint8_t, kGifMaxCodes> first_{};
};

}  // namespace qv
