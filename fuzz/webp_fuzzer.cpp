// libFuzzer target for the WebP companion: the input is a file image whose
// size is taken from its headers and which is then decoded into a buffer of
// exactly that size, as the engine's WebP decoder does. Every header and
// every bitstream must end in pixels or a refusal.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "companion/webp_companion.h"

namespace {

// Larger images are valid but only slow the search down.
constexpr int64_t kMaxPixels = int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::companion;
  int32_t width = 0, height = 0;
  if (WebpInfo(data, size, &width, &height) == 0) return 0;
  if (width <= 0 || height <= 0 || int64_t{width} * height > kMaxPixels) return 0;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  WebpDecode(data, pixels.data(), size, width, height);
  return 0;
}
