// The main window's screen sizes: how large its client is, the size each
// frame is scaled to before it is put on screen (the output size), the one
// buffer that holds the scaled frame, where that frame lies in the client,
// and the screen mode. The screen modes change these, presentation reads
// them and alone writes the image offset, and the input code subtracts the
// offset from the cursor.
#pragma once

#include <cstdint>

#include "cg/pixel_buffer.h"
#include "core/engine_settings.h"
#include "platform/windows.h"

namespace qv {

struct ScreenSize {
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const ScreenSize&) const = default;
};

// How the output fills the client (set with the output size).
enum class FitKind : uint8_t { kUnscaled = 0, kFitWidth = 1, kFitHeight = 2, kStretched = 3 };

// The buffer of the scaled frame. Its capacity never falls below the
// output size: only ResizePresentationBuffer changes either, and it keeps
// both when the new buffer cannot be made.
struct PresentationBuffer {
  PixelBuffer pixels;
  ScreenSize capacity;  // the size the buffer was made for
};

struct ScreenGeometry {
  // The main window's client as presentation fills it: the logical size
  // when windowed, the maximised client when scaled, the monitor when in
  // full screen.
  ScreenSize client;
  ScreenSize output;
  PresentationBuffer buffer;
  // Where the output's top-left corner lies in the client; written only
  // by presentation.
  int32_t image_offset_x = 0;
  int32_t image_offset_y = 0;
  // The client and output sizes before full screen, restored after it.
  ScreenSize saved_client;
  ScreenSize saved_output;
  platform::Rect monitor;  // the monitor that holds the main window, on the desktop
  ScreenSize monitor_size;
  int64_t monitor_id = 0;
  uint8_t fullscreen = 0;
  uint8_t scaled = 0;  // the maximised window shows the frame scaled
  ScalingMode scaling_mode = ScalingMode::kFit;
  FitKind fit_kind = FitKind::kUnscaled;
  uint8_t same_aspect_mode = 1;
  // The main window's frame measured when its resizable style changed, for
  // the next size change.
  ScreenSize frame_size;
  uint8_t frame_size_pending = 0;
  // Whether the platform's monitors were looked for (BindMonitorApi) and
  // answer.
  uint8_t monitor_api_looked_up = 0;
  uint8_t monitor_api_bound = 0;
};

// Widths above this cannot be presented (the size box and 100010).
inline constexpr int32_t kMaxOutputWidth = 8192;

enum class OutputBufferResult : uint8_t { kOk, kTooWide, kOutOfMemory };

// Gives the output this size and a buffer of at least its size (a smaller
// output reuses the buffer it has). A width over 8192, a negative size or a
// failed allocation leaves the output and buffer as they were.
OutputBufferResult ResizePresentationBuffer(ScreenGeometry& geometry, int32_t width, int32_t height);

// Whether the buffer holds the whole output (always true; for checks).
bool PresentationBufferHoldsOutput(const ScreenGeometry& geometry);

}  // namespace qv
