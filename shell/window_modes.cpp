#include "shell/window_modes.h"

#include "core/engine.h"
#include "shell/screen_modes.h"
#include "shell/shell_state.h"

namespace qv {

int SetFullscreen(Engine& engine, uint8_t mode) {
  ScreenGeometry& screen = engine.shell->screen;
  // Only 1 means full screen: any other value leaves it, so the flag never
  // claims a full screen that was not entered.
  const uint8_t fullscreen = mode == 1 ? 1 : 0;
  if (fullscreen == screen.fullscreen) return 0;
  if (fullscreen == 1) {
    screen.fullscreen = 1;
    SwitchToFullscreen(engine);
  } else {
    SwitchToWindowed(engine);
    screen.fullscreen = 0;
    screen.scaled = 0;
  }
  return 1;
}

void ToggleScaledMode(Engine& engine, int window) {
  ScreenGeometry& screen = engine.shell->screen;
  platform::Windows& windows = *engine.platform.windows;
  if (screen.scaled != 0) {
    if (window == 0 && screen.fullscreen == 0) screen.scaled = 0;
    windows.Show(window, platform::ShowCommand::kRestore);
    return;
  }
  engine.shell->window_requests.maximise = static_cast<uint8_t>(window + 1);
  if (engine.windows.windows[static_cast<size_t>(window)].maximise_allowed == 0) return;
  if (window == 0 && screen.fullscreen == 0) {
    screen.scaled = 1;
    if (engine.render.mode.gpu_drawing.load() != 0) engine.render.mode.device_reset_request.store(1);
  }
  windows.Show(window, platform::ShowCommand::kMaximize);
}

}  // namespace qv
