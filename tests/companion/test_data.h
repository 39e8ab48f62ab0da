// Sample inputs for the compression and image tests.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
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

// A path below the shared image test folder (QV_TESTDATA_DIR).
inline std::string TestDataPath(const std::string& relative) {
  const char* folder = std::getenv("QV_TESTDATA_DIR");
  return std::string(folder != nullptr ? folder : "") + "/" + relative;
}

// A file of that folder, whole; empty when it cannot be read.
inline std::vector<uint8_t> ReadTestDataFile(const std::string& relative) {
  std::ifstream file(TestDataPath(relative), std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace qv::test
