// Reference decoders for the sound tests: libavcodec (through libavformat)
// for the WAV variants and libvorbisfile for Ogg Vorbis, called directly on
// the file. The engine never links either for WAV; they only check it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

struct ReferencePcm {
  int channels = 0;
  int sample_rate = 0;
  std::vector<int16_t> samples;  // interleaved
  bool ok = false;
};

// Any format libavformat reads, as interleaved 16-bit samples (unsigned
// 8-bit ones moved to signed and scaled by 256).
ReferencePcm DecodeWithLibav(const std::string& path);
// Ogg Vorbis through ov_fopen and ov_read, little-endian 16-bit.
ReferencePcm DecodeWithVorbisfile(const std::string& path);

}  // namespace qv::test
