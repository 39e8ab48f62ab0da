// Damaged copies of well-formed files, for the robustness tests of the
// engine's loaders. Together with the override fields of the writers
// (ScriptHeaderOverrides, ScriptArg offset and length fields, the argument
// count of an instruction, the title length of the configuration) they
// give wrong sizes, out-of-range numbers and truncated areas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::tools {

// The first `keep` bytes (all of them when the file is shorter).
inline std::vector<uint8_t> Truncated(std::vector<uint8_t> file, size_t keep) {
  if (keep < file.size()) file.resize(keep);
  return file;
}

// A 32-bit little-endian field overwritten; the file grows with zeros when
// the field lies past its end.
inline std::vector<uint8_t> WithU32At(std::vector<uint8_t> file, size_t offset, uint32_t value) {
  if (file.size() < offset + 4) file.resize(offset + 4, 0);
  for (int i = 0; i < 4; ++i) file[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  return file;
}

inline std::vector<uint8_t> WithU8At(std::vector<uint8_t> file, size_t offset, uint8_t value) {
  if (file.size() < offset + 1) file.resize(offset + 1, 0);
  file[offset] = value;
  return file;
}

// A baseline JPEG image whose frame header claims width x height while its
// data stays that of the picture it was made from; unchanged when it has
// no such header.
inline std::vector<uint8_t> JpegClaimingSize(std::vector<uint8_t> jpeg, uint16_t width, uint16_t height) {
  for (size_t i = 0; i + 8 < jpeg.size(); ++i) {
    if (jpeg[i] != 0xFF || jpeg[i + 1] != 0xC0) continue;
    jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
    jpeg[i + 6] = static_cast<uint8_t>(height);
    jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
    jpeg[i + 8] = static_cast<uint8_t>(width);
    break;
  }
  return jpeg;
}

}  // namespace qv::tools
