// The screensaver preview: the desktop's screensaver settings name one of
// their own windows (by its host id) and ask the program for a small
// picture inside it. The picture goes into a child window made under that
// window, covering it, black where the picture does not reach; it stays
// until the host's window goes away.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows.h"

namespace qv::platform {

enum class PreviewResult : uint8_t {
  kClosed,    // shown until the host's window went away (or a stop signal)
  kNoWindow,  // the id names no window that can hold a child: nothing made
};

class ScreensaverPreview {
 public:
  virtual ~ScreensaverPreview() = default;
  // Makes the child of host window `parent`, shows `picture` unscaled at
  // its top-left corner (the part that fits), and returns when the window
  // is gone. `picture` may be empty (no pixels): the child is all black.
  virtual PreviewResult Run(uint64_t parent, const BgraImage& picture) = 0;
};

// The preview window's pixels at `width` x `height`: black, with the part
// of `picture` that fits at the top-left corner.
ClientPixels ComposePreview(const BgraImage& picture, int width, int height);

// The headless host's one foreign window (QV_PREVIEW_WINDOW=ID:WxH, ID
// decimal or 0x hexadecimal, sizes 1 to 16384). nullopt for any other text.
struct ForeignWindow {
  uint64_t id = 0;
  int width = 0;
  int height = 0;
};
std::optional<ForeignWindow> ParseForeignWindow(const std::string& text);

}  // namespace qv::platform
