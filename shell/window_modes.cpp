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
  // The window procedure answers as it answers the boxes: the restore
  // leaves scaled mode, the maximise records the request and, when the
  // window allows it, maximises (the windowed main window enters scaled
  // mode).
  const int64_t command = engine.shell->screen.scaled != 0 ? platform::kScRestore : platform::kScMaximize;
  engine.platform.messages->Post(platform::WindowMessage{platform::MessageKind::kSysCommand, window, command, 0});
}

}  // namespace qv
