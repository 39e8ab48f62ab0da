// An Ogg Vorbis file decoded whole by libvorbisfile, as the tests' yardstick
// (the program that includes this links vorbisfile): 16-bit little-endian
// signed samples, interleaved by channel.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct DecodedOgg {
  int channels = 0;
  long rate = 0;
  std::vector<int16_t> samples;
};

// nullopt when the file cannot be opened as Ogg Vorbis.
inline std::optional<DecodedOgg> DecodeOggFile(const std::string& path) {
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return std::nullopt;
  DecodedOgg decoded;
  decoded.channels = ov_info(&file, -1)->channels;
  decoded.rate = ov_info(&file, -1)->rate;
  char buffer[4096];
  int section = 0;
  for (long got; (got = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;) {
    for (long i = 0; i + 1 < got; i += 2) {
      decoded.samples.push_back(
          static_cast<int16_t>(static_cast<uint8_t>(buffer[i]) | (static_cast<uint8_t>(buffer[i + 1]) << 8)));
    }
  }
  ov_clear(&file);
  return decoded;
}

}  // namespace qv::test
