// Rows of bytes for the pixel tests: 16-byte aligned like the engine's pixel
// buffers, with guard bytes around them so that a routine writing past its
// span shows up as a difference.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace qv::test {

class PixelRow {
 public:
  static constexpr size_t kGuard = 32;

  explicit PixelRow(size_t size) : blocks_((size + 2 * kGuard + 15) / 16) {
    for (Block& block : blocks_) std::fill(std::begin(block.bytes), std::end(block.bytes), 0xA5);
  }

  // The byte at offset from the 16-byte aligned start.
  uint8_t* at(ptrdiff_t offset) { return reinterpret_cast<uint8_t*>(blocks_.data()) + kGuard + offset; }
  const uint8_t* at(ptrdiff_t offset) const {
    return reinterpret_cast<const uint8_t*>(blocks_.data()) + kGuard + offset;
  }
  // Every byte, guards included.
  bool operator==(const PixelRow& other) const {
    return blocks_.size() == other.blocks_.size() &&
           std::equal(at(-kGuard), at(-kGuard) + blocks_.size() * 16, other.at(-kGuard));
  }

 private:
  struct alignas(16) Block {
    uint8_t bytes[16];
  };
  std::vector<Block> blocks_;
};

// Random bytes that hit 0 and 255 often, so that clamps, opaque and clear
// alphas all occur.
inline void FillRandom(uint8_t* p, size_t n, std::mt19937& random) {
  std::uniform_int_distribution<int> byte(0, 255), pick(0, 7);
  for (size_t i = 0; i < n; ++i) {
    const int kind = pick(random);
    p[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(byte(random));
  }
}

}  // namespace qv::test
