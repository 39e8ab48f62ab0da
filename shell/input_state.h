// The input state the script reads: every key, mouse button, the wheel,
// mouse movement and up to 16 joysticks are numbered keys with a per-frame
// counter (frames held, or minus the frames since release) and a press
// count. The input step fills it once per frame; the window procedure
// writes the last button, key code, wheel delta and movement.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "platform/input.h"

namespace qv {

inline constexpr int kKeyCount = 1024;
inline constexpr int kJoystickCount = 16;
// Pad p owns the keys 384 + 36p .. 384 + 36p + 35: four directions, then
// 32 buttons.
inline constexpr int kFirstJoystickKey = 384;
inline constexpr int kKeysPerJoystick = 36;
inline constexpr int kJoystickButtonCount = 32;

// The pseudo-keys below the first virtual key the keyboard steps.
inline constexpr int kAnyKey = 0;
inline constexpr int kLeftButtonKey = 1, kRightButtonKey = 2, kMiddleButtonKey = 4;
inline constexpr int kWheelForwardKey = 5, kWheelBackwardKey = 6, kMouseMovedKey = 7;

enum class KeyState : int8_t { kIdle = 0, kHeld = 2 };

// What the main thread polls once per turn of its loop (PollInput) for the
// next frame step to take: the frame step may run on the game thread, so
// the hand-over is locked. Presses the window procedure saw since the last
// step stay down in the step's snapshot even when released before it, so a
// click or tap shorter than a frame still counts.
struct PolledInput {
  std::mutex mutex;
  int32_t focus_window = -1;
  platform::KeyboardSnapshot keys{};
  std::array<uint8_t, 256> pressed_since_step{};
  struct Cursor {
    int32_t x = 0, y = 0;
    uint8_t outside = 0, outside_margin = 0;
  };
  // Positions of the windows; not taken while no window is active.
  std::array<Cursor, 4> cursors{};
  // A minimised window still marked active was told it is not.
  std::array<uint8_t, 4> deactivation_posted{};
  // The joysticks as last read: how many slots the system offers and each
  // one's position when it answered.
  int32_t joystick_slots = 0;
  std::array<uint8_t, kJoystickCount> joystick_answered{};
  std::array<platform::JoystickReading, kJoystickCount> joysticks{};
};

struct InputState {
  std::array<uint8_t, kKeyCount> down{};  // bit 7: down in this frame
  std::array<KeyState, kKeyCount> state{};
  std::array<int64_t, kKeyCount> counter{};
  std::array<int64_t, kKeyCount> press_count{};
  int32_t last_mouse_button = 0;  // 1 left, 2 right, 4 middle
  int32_t last_key_code = 0;
  int16_t wheel_delta = 0;
  uint8_t mouse_moved = 0;
  int32_t focus_window = -1;
  // Which sources the input step polls (command 49).
  uint8_t poll_keyboard = 1, poll_joysticks = 0, poll_mouse = 1;
  // Whether the system offers joysticks at all (read at start-up).
  uint8_t joysticks_available = 0;
  PolledInput polled;
};

// The key index of direction d (0 up, 1 down, 2 left, 3 right) of pad p,
// and of button b (0..31) of pad p.
constexpr int64_t JoystickDirectionKey(int64_t pad, int64_t direction) {
  return kFirstJoystickKey + kKeysPerJoystick * pad + direction;
}
constexpr int64_t JoystickButtonKey(int64_t pad, int64_t button) {
  return kFirstJoystickKey + 4 + kKeysPerJoystick * pad + button;
}

}  // namespace qv
