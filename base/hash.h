// The hashes the engine's data formats are built on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

// MurmurHash2, 32-bit: multiplier 0x5bd1e995, shift 24; the tail bytes are
// read unsigned. Object names, labels and pack entries use seed 0.
uint32_t MurmurHash2(const void* data, size_t length, uint32_t seed = 0);
inline uint32_t MurmurHash2(std::string_view text, uint32_t seed = 0) {
  return MurmurHash2(text.data(), text.size(), seed);
}

// CRC-32 (the zlib / PNG polynomial, reflected 0xEDB88320). Pass the result
// of an earlier call as `crc` to continue over more data.
uint32_t Crc32(const void* data, size_t length, uint32_t crc = 0);

}  // namespace qv
