/*
 * Turns the options into one running platform: an unknown back end is refused first, and the null
 * platform's own settings are checked only on the way to it.
 */
#include "platform/selector/platform_selector.h"

#include "platform/null/null_monitors.h"
#include "platform/null/null_platform.h"
#include "platform/sdl/sdl_platform.h"

namespace qv::platform {

std::unique_ptr<Platform> CreatePlatform(const PlatformOptions& options, std::string* error) {
  if (options.backend == Backend::kUnknown) {
    if (error != nullptr) *error = "QV_PLATFORM names no back end of this build (null, sdl)";
    return nullptr;
  }
  if (options.backend == Backend::kSdl) {
    std::string sdl_error;
    if (std::unique_ptr<Platform> platform = CreateSdlPlatform(options, &sdl_error)) return platform;
    // SDL's failure falls through to the null platform only when the options allow it. Its reason
    // stays in sdl_error until then, so a fallback that works leaves no SDL message in `error`.
    if (!options.null_when_sdl_fails) {
      if (error != nullptr) *error = sdl_error;
      return nullptr;
    }
  }
  // A headless desktop that cannot be made stops start-up with the reason.
  std::string monitors_error;
  if (!ParseMonitorList(options.monitors, &monitors_error)) {
    if (error != nullptr) *error = monitors_error;
    return nullptr;
  }
  if (!options.preview_window.empty() && !ParseForeignWindow(options.preview_window)) {
    if (error != nullptr) *error = "QV_PREVIEW_WINDOW must be ID:WxH (sizes 1 to 16384)";
    return nullptr;
  }
  return CreateNullPlatform(options, nullptr, error);
}

}  // namespace qv::platform
