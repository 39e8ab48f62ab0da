#include "shell/screen_geometry.h"

#include <algorithm>
#include <utility>

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "shell/shell_state.h"

namespace qv {

namespace {

// Grows the buffer to hold width x height and whatever it held before, so
// that the output it serves always fits.
OutputBufferResult GrowBuffer(ScreenGeometry& geometry, int32_t width, int32_t height) {
  if (width > kMaxOutputWidth) return OutputBufferResult::kTooWide;
  if (width < 0 || height < 0) return OutputBufferResult::kOutOfMemory;
  PresentationBuffer& buffer = geometry.buffer;
  const bool fits = buffer.pixels != nullptr && width <= buffer.capacity.width && height <= buffer.capacity.height;
  if (fits) return OutputBufferResult::kOk;
  // The new buffer is made before the old one goes, so a failure leaves a
  // buffer that still holds the old output.
  PixelBuffer pixels = AllocatePixelBuffer(width, height);
  if (pixels == nullptr) return OutputBufferResult::kOutOfMemory;
  buffer.pixels = std::move(pixels);
  buffer.capacity = {width, height};
  return OutputBufferResult::kOk;
}

}  // namespace

OutputBufferResult ResizePresentationBuffer(ScreenGeometry& geometry, int32_t width, int32_t height) {
  const OutputBufferResult result = GrowBuffer(geometry, width, height);
  if (result == OutputBufferResult::kOk) geometry.output = {width, height};
  return result;
}

OutputBufferResult ReservePresentationBuffer(ScreenGeometry& geometry, int32_t width, int32_t height) {
  // Never below the output: a smaller reserve keeps the buffer as it is.
  return GrowBuffer(geometry, std::max(width, geometry.output.width), std::max(height, geometry.output.height));
}

bool ResizeOutputReporting(Engine& engine, int32_t width, int32_t height, bool reserve_only) {
  ScreenGeometry& screen = engine.shell->screen;
  const OutputBufferResult result = reserve_only ? ReservePresentationBuffer(screen, width, height)
                                                 : ResizePresentationBuffer(screen, width, height);
  switch (result) {
    case OutputBufferResult::kOk: return true;
    case OutputBufferResult::kTooWide:
      ShowMessageF(engine, std::string_view(""), BuiltinText("ＣＧサイズが大きすぎます。X=%d, Y=%d"), width, height);
      ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
      return false;
    case OutputBufferResult::kOutOfMemory: break;
  }
  ShowError(engine, kFileOutOfMemoryMessage, StopRun::kYes);
  return false;
}

bool PresentationBufferHoldsOutput(const ScreenGeometry& geometry) {
  const ScreenSize output = geometry.output;
  if (output.width <= 0 || output.height <= 0) return true;
  const PresentationBuffer& buffer = geometry.buffer;
  return buffer.pixels != nullptr && output.width <= buffer.capacity.width && output.height <= buffer.capacity.height;
}

}  // namespace qv
