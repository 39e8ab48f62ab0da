#include "cg/gif_lzw.h"

#include <algorithm>
#include <cstring>

namespace qv {
namespace {

// What NextString answers when the row cannot go on.
constexpr int kRowStops = -1;

}  // namespace

GifLzwDecoder::GifLzwDecoder(std::span<const uint8_t> file, size_t offset, int minimum_code_size)
    : file_(file), offset_(offset) {
  // Literal codes must leave the clear and end codes inside 12 bits.
  if (minimum_code_size > 11 || minimum_code_size < 0) {
    ended_ = true;
    return;
  }
  minimum_code_size_ = minimum_code_size;
  clear_code_ = 1 << minimum_code_size;
  end_code_ = clear_code_ + 1;
  for (int code = 0; code < clear_code_; ++code) {
    prefix_[code] = 0;
    length_[code] = 1;
    suffix_[code] = static_cast<uint8_t>(code);
    first_[code] = static_cast<uint8_t>(code);
    jump_[code] = static_cast<uint16_t>(code);
  }
  ResetTable();
}

void GifLzwDecoder::ResetTable() {
  code_size_ = minimum_code_size_ + 1;
  next_free_ = clear_code_ + 2;
  previous_ = -1;
}

// Bytes of the sub-block chain; a length byte of 0 ends the data, and so
// does the file's end. Past the data every byte is 0.
uint8_t GifLzwDecoder::NextByte() {
  if (block_left_ == 0) {
    if (data_ended_) return 0;
    const uint8_t length = offset_ < file_.size() ? file_[offset_] : 0;
    ++offset_;
    if (length == 0) {
      data_ended_ = true;
      return 0;
    }
    block_left_ = length;
  }
  --block_left_;
  const uint8_t byte = offset_ < file_.size() ? file_[offset_] : 0;
  ++offset_;
  return byte;
}

int GifLzwDecoder::ReadCode() {
  while (bit_count_ < code_size_) {
    bit_buffer_ |= static_cast<uint64_t>(NextByte()) << bit_count_;
    bit_count_ += 8;
  }
  const int code = static_cast<int>(bit_buffer_ & ((uint64_t{1} << code_size_) - 1));
  bit_buffer_ >>= code_size_;
  bit_count_ -= code_size_;
  return code;
}

size_t GifLzwDecoder::SkipRemainingData() {
  offset_ += block_left_;
  block_left_ = 0;
  while (!data_ended_) {
    const uint8_t length = offset_ < file_.size() ? file_[offset_] : 0;
    ++offset_;
    if (length == 0) data_ended_ = true;
    offset_ += length;
  }
  return std::min(offset_, file_.size());
}

int GifLzwDecoder::PrefixOfLength(int code, int length) const {
  while (length_[code] > length) code = length_[jump_[code]] >= length ? jump_[code] : prefix_[code];
  return code;
}

void GifLzwDecoder::TakePending(uint8_t* out, uint64_t count) {
  if (out != nullptr && count > 0) {
    const int end = length_[pending_code_] - static_cast<int>(pending_left_) + static_cast<int>(count);
    int walk = PrefixOfLength(pending_code_, end);
    for (uint64_t i = count; i-- > 0;) {
      out[i] = suffix_[walk];
      walk = prefix_[walk];
    }
  }
  pending_left_ -= count;
}

int GifLzwDecoder::NextString() {
  for (;;) {
    const int code = ReadCode();
    if (code == clear_code_) {
      ResetTable();
      continue;
    }
    if (code == end_code_) {
      ended_ = true;
      return kRowStops;
    }
    const bool known = code < clear_code_ || (code > end_code_ && code < next_free_);
    // The one code not yet in the table: the previous string and its own
    // first byte, which is exactly the entry about to be added.
    const bool next_entry = !known && code == next_free_ && previous_ >= 0 && next_free_ < kGifMaxCodes;
    if (!known && !next_entry) return kRowStops;  // a damaged stream: this row ends here
    if (previous_ >= 0 && next_free_ < kGifMaxCodes) {
      const int added = next_free_++;
      prefix_[added] = static_cast<uint16_t>(previous_);
      suffix_[added] = first_[next_entry ? previous_ : code];
      first_[added] = first_[previous_];
      length_[added] = static_cast<uint16_t>(length_[previous_] + 1);
      const int up = jump_[previous_];
      const bool even_steps = length_[previous_] - length_[up] == length_[up] - length_[jump_[up]];
      jump_[added] = even_steps ? jump_[up] : static_cast<uint16_t>(previous_);
    }
    // The table is full at 4096 codes: the size stays at 12 bits and no
    // entry is added until the next clear code.
    if (next_free_ >= (1 << code_size_) && code_size_ < 12) ++code_size_;
    previous_ = code;
    return code;
  }
}

uint64_t GifLzwDecoder::DecodeLine(uint8_t* destination, uint64_t count) {
  uint64_t written = std::min(pending_left_, count);
  TakePending(destination, written);

  while (written < count) {
    if (ended_) return written;
    if (data_ended_ && bit_buffer_ == 0) {
      // Only zero bits remain: every code from here on is the literal 0.
      if (destination != nullptr) std::memset(destination + written, 0, static_cast<size_t>(count - written));
      return count;
    }
    const int code = NextString();
    if (code == kRowStops) return written;
    const uint64_t length = length_[code];
    if (length > count - written) {
      pending_code_ = code;
      pending_left_ = length;
      const uint64_t fits = count - written;
      TakePending(destination == nullptr ? nullptr : destination + written, fits);
      return count;
    }
    if (destination != nullptr) {
      int walk = code;
      for (uint64_t i = written + length; i-- > written;) {
        destination[i] = suffix_[walk];
        walk = prefix_[walk];
      }
    }
    written += length;
  }
  return written;
}

}  // namespace qv
