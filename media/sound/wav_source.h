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

// The largest sound file, and the largest PCM a compressed one may be
// converted to: the largest buffer the engine takes for a file.
inline constexpr uint64_t kMaxSoundBytes = uint64_t{1} << 30;

// 0, or a WAV error code (sound_errors.h). Compressed data whose PCM would
// exceed `max_pcm_bytes` is refused as a failed conversion.
int32_t OpenWavImage(std::span<const uint8_t> image, WavSource* source, uint64_t max_pcm_bytes = kMaxSoundBytes);

}  // namespace qv
