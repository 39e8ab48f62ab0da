// libFuzzer target for the PNG companion: the input is a file image, read
// through Preload, Load and End as the engine's PNG decoder calls them.
// Every header and every row must end in pixels or a refusal, never
// outside the file image or the pixel buffer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "companion/png_companion.h"

namespace {

// Larger images are valid but only slow the search down.
constexpr int64_t kMaxPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::companion;
  PngSession* session = nullptr;
  int32_t width = 0, height = 0;
  uint8_t opaque = 0;
  if (PngPreload(&session, "fuzz.png", data, size, &width, &height, &opaque) == 0 &&
      int64_t{width} * height <= kMaxPixels) {
    // Exactly the rows the header gives, so a write past them is caught.
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    PngLoad(session, pixels.data(), height, width * 4);
  }
  PngEnd(session);
  return 0;
}
