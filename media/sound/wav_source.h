// Opening a RIFF WAV file image: the chunk walk to "fmt " and "data", and
// the conversion of compressed data to PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio.h"

namespace qv {

struct WavSource {
  platform::PcmFormat format;  // of the PCM the sound plays
  // PCM inside the image (not converted), or the converted PCM.
  size_t pcm_offset = 0;
  size_t pcm_size = 0;
  bool converted = false;
  std::vector<uint8_t> converted_pcm;
};

// 0, or a WAV error code (sound_errors.h).
int32_t OpenWavImage(std::span<const uint8_t> image, WavSource* source);

}  // namespace qv
