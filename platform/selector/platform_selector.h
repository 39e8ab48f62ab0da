// The one place that knows every back end: picks the one the options ask
// for (QV_PLATFORM, or SDL when there is a display) and makes its bundle.
// The executable and the tests that run a chosen back end link it; the
// engine's libraries see only the interfaces of platform/platform.h.
#pragma once

#include <memory>
#include <string>

#include "platform/platform.h"

namespace qv::platform {

// Made on the main thread. nullptr with `error` set when the back end asked
// for is unknown or cannot start (no display for `sdl`).
std::unique_ptr<Platform> CreatePlatform(const PlatformOptions& options, std::string* error = nullptr);

}  // namespace qv::platform
