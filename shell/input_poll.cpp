#include "shell/input_poll.h"

#include <algorithm>
#include <limits>

#include "core/engine.h"
#include "platform/window_geometry.h"
#include "shell/cursor_geometry.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

// The first engine window whose active byte is set; -1 when none.
int32_t FindFocusWindow(const Engine& engine) {
  for (int window = 0; window < kWindowCount; ++window) {
    if (engine.windows.windows[static_cast<size_t>(window)].active != 0) return window;
  }
  return -1;
}

bool HasHostWindow(const Engine& engine, int window) {
  return engine.windows.created_state[static_cast<size_t>(window)] == kWindowCreated;
}

// The main window's scaling of client points into game pixels.
CursorScaling MainWindowScaling(const Engine& engine) {
  const ScreenGeometry& screen = engine.shell->screen;
  return CursorScaling{screen.image_offset_x, screen.image_offset_y, screen.output.width, screen.output.height};
}

void PollCursors(Engine& engine, PolledInput& polled, std::optional<platform::ScreenPoint> pointer) {
  const CursorScaling main_scaling = MainWindowScaling(engine);
  for (int window = 0; window < kWindowCount; ++window) {
    const size_t w = static_cast<size_t>(window);
    if (!HasHostWindow(engine, window)) {
      polled.cursors[w] = PolledInput::Cursor{0, 0, 1, 1};
      continue;
    }
    const platform::WindowInfo info = engine.platform.windows->Info(window);
    // A minimised window has no keyboard: it is no longer the active one.
    // The window procedure takes that, as it takes every activation, so
    // that the frame step (perhaps on the game thread) reads the active
    // byte only between its own frames.
    const bool minimised = info.show_state == platform::ShowState::kMinimized;
    if (minimised && engine.windows.windows[w].active != 0 && polled.deactivation_posted[w] == 0) {
      engine.platform.messages->Post(platform::WindowMessage{platform::MessageKind::kActivate, window, 0, 0});
      polled.deactivation_posted[w] = 1;
    }
    if (!minimised) polled.deactivation_posted[w] = 0;
    // A platform without a pointer (headless without one) keeps it at the
    // desktop's corner, as a pointer never moved would be.
    const platform::ScreenPoint desktop = pointer.value_or(platform::ScreenPoint{});
    const platform::ScreenPoint origin = platform::ClientOriginOf(info);
    const WindowRecord& record = engine.windows.windows[w];
    const ClientPoint point{desktop.x - origin.x, desktop.y - origin.y, info.client_width, info.client_height};
    polled.cursors[w] = CursorInWindow(point, record.width, record.height, main_scaling, window == 0);
  }
}

void PollJoystickReadings(Engine& engine, PolledInput& polled) {
  polled.joystick_answered.fill(0);
  platform::Input* input = engine.platform.input.get();
  if (input == nullptr || engine.shell->input.joysticks_available == 0) {
    return;
  }
  polled.joystick_slots = std::min(input->JoystickSlots(), kJoystickCount);
  for (int pad = 0; pad < polled.joystick_slots; ++pad) {
    const size_t p = static_cast<size_t>(pad);
    polled.joystick_answered[p] = input->ReadJoystick(pad, &polled.joysticks[p]) ? 1 : 0;
  }
}

}  // namespace

void PollInput(Engine& engine) {
  PolledInput& polled = engine.shell->input.polled;
  platform::Input* input = engine.platform.input.get();
  const int32_t focus = FindFocusWindow(engine);
  // Read outside the lock: the platform may take its time.
  const platform::KeyboardSnapshot keys =
      focus >= 0 && input != nullptr ? input->Keyboard() : platform::KeyboardSnapshot{};
  if (focus < 0 && input != nullptr) input->ReleaseAllKeys();
  const std::optional<platform::ScreenPoint> pointer =
      focus >= 0 ? engine.platform.display->CursorOnDesktop() : std::nullopt;

  std::lock_guard lock(polled.mutex);
  polled.focus_window = focus;
  polled.keys = keys;
  if (focus < 0) {
    // Nothing is held while the engine has no window active; presses seen
    // before are dropped with them. The cursors keep their last places.
    polled.pressed_since_step.fill(0);
  } else {
    PollCursors(engine, polled, pointer);
  }
  PollJoystickReadings(engine, polled);
}

void NotePressSinceStep(Engine& engine, int virtual_key) {
  if (virtual_key < 0 || virtual_key > 255) return;
  PolledInput& polled = engine.shell->input.polled;
  std::lock_guard lock(polled.mutex);
  polled.pressed_since_step[static_cast<size_t>(virtual_key)] = platform::kKeyDownBit;
}

std::optional<platform::ScreenPoint> PointerInClient(Engine& engine, int window) {
  if (engine.platform.display == nullptr || engine.platform.windows == nullptr) return std::nullopt;
  const std::optional<platform::ScreenPoint> desktop = engine.platform.display->CursorOnDesktop();
  const platform::WindowInfo info = engine.platform.windows->Info(window);
  if (!desktop || !info.exists) return std::nullopt;
  const platform::ScreenPoint origin = platform::ClientOriginOf(info);
  return platform::ScreenPoint{desktop->x - origin.x, desktop->y - origin.y};
}

platform::ScreenPoint GamePointInMainClient(const Engine& engine, int64_t x, int64_t y) {
  const ScreenGeometry& screen = engine.shell->screen;
  const auto coordinate = [](int64_t game, int32_t offset) {
    return static_cast<int>(std::clamp<int64_t>(game + offset, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
  };
  return platform::ScreenPoint{coordinate(x, screen.image_offset_x), coordinate(y, screen.image_offset_y)};
}

void InitJoysticks(Engine& engine) {
  platform::Input* input = engine.platform.input.get();
  engine.shell->input.joysticks_available = input != nullptr && input->JoystickSlots() > 0 ? 1 : 0;
}

}  // namespace qv
