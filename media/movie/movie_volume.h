// A movie's volume (0..256, 256 full) as each player hears it: the
// DirectShow player takes hundredths of a decibel on a 40 dB a decade
// curve; the MCI device takes a level of 0..1000, which it hears as an
// amplitude.
#pragma once

#include <cstdint>

namespace qv {

inline constexpr int32_t kFullMovieVolume = 256;

// 0 gives -10000 (silence); otherwise trunc(4000 x log10(volume / 256))
// within -10000..0. Values below 0 are silent.
int32_t DirectShowMovieVolume(int64_t volume);

// The level of "setaudio ... volume to": volume x 1000 / 256, truncated,
// held within 0..1000.
int32_t MciMovieLevel(int64_t volume);

// The MCI level as the sound device's attenuation (hundredths of a decibel).
int32_t MciLevelAttenuation(int32_t level);

}  // namespace qv
