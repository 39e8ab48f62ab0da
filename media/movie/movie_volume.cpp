/*
 * Converts script volumes to hundredths of a decibel, directly for DirectShow and through a level
 * of 0 to 1000 for MCI.
 */
#include "media/movie/movie_volume.h"

#include <algorithm>
#include <cmath>

#include "platform/audio.h"

namespace qv {

int32_t DirectShowMovieVolume(int64_t volume) {
  // Below 1 the logarithm has no value: silence, as at 0.
  if (volume <= 0) return platform::kSilentVolume;
  // Half of full volume gives 4000 * log10(0.5), cut to -1204; volumes above full are clamped to
  // 0.
  const double hundredths = std::trunc(4000.0 * std::log10(static_cast<double>(volume) / kFullMovieVolume));
  return static_cast<int32_t>(std::clamp(hundredths, double{platform::kSilentVolume}, 0.0));
}

int32_t MciMovieLevel(int64_t volume) {
  const int64_t clamped = std::clamp<int64_t>(volume, 0, kFullMovieVolume);
  return static_cast<int32_t>(clamped * 1000 / kFullMovieVolume);
}

int32_t MciLevelAttenuation(int32_t level) {
  if (level <= 0) return platform::kSilentVolume;
  // Level 500 gives -602; the early return keeps zero out of the logarithm.
  const double hundredths = std::trunc(2000.0 * std::log10(std::min(level, 1000) / 1000.0));
  return static_cast<int32_t>(std::clamp(hundredths, double{platform::kSilentVolume}, 0.0));
}

}  // namespace qv
