#include "shell/screen_geometry.h"

#include <utility>

namespace qv {

OutputBufferResult ResizePresentationBuffer(ScreenGeometry& geometry, int32_t width, int32_t height) {
  if (width > kMaxOutputWidth) return OutputBufferResult::kTooWide;
  if (width < 0 || height < 0) return OutputBufferResult::kOutOfMemory;
  PresentationBuffer& buffer = geometry.buffer;
  const bool fits = buffer.pixels != nullptr && width <= buffer.capacity.width && height <= buffer.capacity.height;
  if (!fits) {
    // The new buffer is made before the old one goes, so a failure leaves
    // a buffer that still holds the old output.
    PixelBuffer pixels = AllocatePixelBuffer(width, height);
    if (pixels == nullptr) return OutputBufferResult::kOutOfMemory;
    buffer.pixels = std::move(pixels);
    buffer.capacity = {width, height};
  }
  geometry.output = {width, height};
  return OutputBufferResult::kOk;
}

bool PresentationBufferHoldsOutput(const ScreenGeometry& geometry) {
  const ScreenSize output = geometry.output;
  if (output.width <= 0 || output.height <= 0) return true;
  const PresentationBuffer& buffer = geometry.buffer;
  return buffer.pixels != nullptr && output.width <= buffer.capacity.width && output.height <= buffer.capacity.height;
}

}  // namespace qv
