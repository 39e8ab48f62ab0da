// Sample inputs for the compression tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace qv::test {

// Text-like data that compresses well, with some noise.
inline std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed = 1) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) {
    bytes[i] = (random() % 8 == 0) ? static_cast<uint8_t>(random()) : static_cast<uint8_t>("qvengine"[i % 8]);
  }
  return bytes;
}

inline std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed = 2) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

}  // namespace qv::test
