// giflib's decode of a GIF's first image, painted the way the engine paints
// frame 0: the reference the engine's own decoder is compared with.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qv::test {

struct GifReference {
  int32_t width = 0, height = 0;  // the logical screen
  int32_t image_count = 0;
  // Screen-sized B, G, R, A: frame 0's colours, alpha 0 at its transparent
  // index and outside it, every clear pixel 0x00808080.
  std::vector<uint8_t> bgra;
};

// Nothing when giflib cannot read the file.
std::optional<GifReference> DecodeGifWithGiflib(const std::vector<uint8_t>& file);

}  // namespace qv::test
