// Little-endian fields read back from written files, for the tests.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::tools::test_bytes {

inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return b.at(at) | (b.at(at + 1) << 8) | (b.at(at + 2) << 16) | (static_cast<uint32_t>(b.at(at + 3)) << 24);
}
inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

}  // namespace qv::tools::test_bytes
