// The screensaver preview on X11: a child window made with Xlib under the
// window the desktop names (XScreenSaver's demo window, for one), on a
// connection of its own. SDL cannot do it: SDL_CreateWindowFrom adopts the
// foreign window itself instead of making a child, and draws over the
// host's own content.
#pragma once

#include <memory>

#include "platform/screensaver_preview.h"

namespace qv::platform {

// Answers kNoWindow for every id where the build has no X11 or no X
// display can be opened.
std::unique_ptr<ScreensaverPreview> CreateX11ScreensaverPreview();

}  // namespace qv::platform
