// The input state the script reads: every key, mouse button, the wheel,
// mouse movement and up to 16 joysticks are numbered keys with a per-frame
// counter (frames held, or minus the frames since release) and a press
// count. The input step fills it once per frame; the window procedure
// writes the last button, key code, wheel delta and movement.
#pragma once

#include <array>
#include <cstdint>

namespace qv {

inline constexpr int kKeyCount = 1024;
inline constexpr int kJoystickCount = 16;
// Pad p owns the keys 384 + 36p .. 384 + 36p + 35: four directions, then
// 32 buttons.
inline constexpr int kFirstJoystickKey = 384;
inline constexpr int kKeysPerJoystick = 36;
inline constexpr int kJoystickButtonCount = 32;

enum class KeyState : int8_t { kIdle = 0, kHeld = 2 };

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
