// The mouse pointer over the engine's windows: commands and the input step
// ask for it to be shown or hidden, and the frame step applies the request
// once per frame. The auto-hide settings say whether and after how long
// keyboard use hides it.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;

enum class CursorRequest : uint8_t { kNone = 0, kShow = 1, kHide = 2 };

struct CursorState {
  CursorRequest request = CursorRequest::kNone;
  uint8_t visible = 1;
  // Auto-hide: 0 off; otherwise a held key hides the pointer after
  // `auto_hide_delay` milliseconds.
  uint8_t auto_hide_mode = 1;
  uint32_t auto_hide_delay = 2500;
};

// Asks for the pointer shown when it is hidden; disarms the main window's
// auto-hide timer.
void RequestCursorShow(Engine& engine);
// Asks for the pointer hidden when it is shown.
void RequestCursorHide(Engine& engine);
// Carries out the request on the platform, then forgets it.
void ApplyCursorRequest(Engine& engine);

}  // namespace qv
