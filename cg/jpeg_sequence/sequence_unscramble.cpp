#include "cg/jpeg_sequence/sequence_unscramble.h"

#include <cstring>

namespace qv {
namespace {

uint8_t KeyByte(size_t j) { return static_cast<uint8_t>(0x10u + (j & 0x0Fu)); }

}  // namespace

void UnscrambleSequenceImageScalar(const uint8_t* in, uint8_t* out, size_t size) {
  for (size_t j = 0; j < size; ++j) out[j] = static_cast<uint8_t>(in[j] ^ KeyByte(j));
}

void UnscrambleSequenceImage(const uint8_t* in, uint8_t* out, size_t size) {
  // The key's sixteen bytes as two little-endian words: every whole
  // 16-byte block starts at key byte 0.
  uint64_t key[2];
  for (size_t half = 0; half < 2; ++half) {
    uint8_t bytes[8];
    for (size_t b = 0; b < 8; ++b) bytes[b] = KeyByte(half * 8 + b);
    std::memcpy(&key[half], bytes, sizeof bytes);
  }
  size_t j = 0;
  for (; j + 16 <= size; j += 16) {
    uint64_t words[2];
    std::memcpy(words, in + j, sizeof words);
    words[0] ^= key[0];
    words[1] ^= key[1];
    std::memcpy(out + j, words, sizeof words);
  }
  for (; j < size; ++j) out[j] = static_cast<uint8_t>(in[j] ^ KeyByte(j));
}

}  // namespace qv
