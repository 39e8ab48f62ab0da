// libFuzzer target for the GIF decoder: the input is one GIF file, read
// into one frame table that every input reuses (so a file meets the slots
// an earlier one left), and its first frame painted on its screen. Every
// input must end in frames or a refusal, never outside the file image, a
// frame's indices or the canvas.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cg/gif_image.h"

namespace {

// Smaller than the engine's limits: larger files are valid but only slow
// the search down.
constexpr uint64_t kFrameBytesLimit = uint64_t{64} << 20;
constexpr int64_t kMaxCanvasPixels = int64_t{1} << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::GifFrameTable table;
  qv::GifScreen screen;
  if (qv::ParseGif(std::span<const uint8_t>(data, size), table, screen, kFrameBytesLimit) != qv::GifStatus::kOk) {
    return 0;
  }
  if (int64_t{screen.width} * screen.height > kMaxCanvasPixels) return 0;
  std::vector<uint8_t> canvas(static_cast<size_t>(screen.width) * static_cast<size_t>(screen.height) * 4);
  for (int n = 0; n < screen.frame_count && n < 2; ++n) {
    qv::PaintGifFrame(*table.slots[static_cast<size_t>(n)], canvas.data(), screen.width, screen.height);
  }
  return 0;
}
