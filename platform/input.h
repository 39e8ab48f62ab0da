// The user's input devices as the engine's input step polls them: a
// snapshot of the keyboard and mouse buttons by virtual-key code, and up to
// 16 joysticks (game controllers appear as joysticks too). The pointer's
// position comes from `Display::CursorOnDesktop`; key presses, mouse
// buttons, movement and the wheel also reach the window procedure as
// messages.
//
// Called on the main thread. Each back end keeps its own state from the
// events it pumps (`Windows::PumpEvents`): the snapshot is what those
// events left, not a fresh query of the hardware.
#pragma once

#include <array>
#include <cstdint>

namespace qv::platform {

inline constexpr int kJoystickSlots = 16;

// Virtual-key codes of the mouse buttons in the keyboard snapshot.
inline constexpr uint8_t kVkLeftButton = 0x01, kVkRightButton = 0x02, kVkMiddleButton = 0x04,
                         kVkExtraButton1 = 0x05, kVkExtraButton2 = 0x06;

// Bit 7 of a snapshot byte: the key is down.
inline constexpr uint8_t kKeyDownBit = 0x80;
using KeyboardSnapshot = std::array<uint8_t, 256>;

// One joystick's position as the Windows joystick API reports it: axes
// 0..65535 with the rest position exactly 32767 (0x7FFF), button i as bit
// i, the point-of-view hat in hundredths of a degree or 65535 centred.
struct JoystickReading {
  uint32_t x = 0x7FFF, y = 0x7FFF, z = 0x7FFF, r = 0x7FFF, u = 0x7FFF, v = 0x7FFF;
  uint32_t buttons = 0;
  uint32_t pov = 0xFFFF;
};

class Input {
 public:
  virtual ~Input() = default;
  // The keyboard and the mouse buttons by virtual-key code: the sided and
  // unsided Shift (0x10, 0xA0, 0xA1), Control (0x11, 0xA2, 0xA3) and Alt
  // (0x12, 0xA4, 0xA5) all set; mouse buttons at kVk...Button.
  virtual KeyboardSnapshot Keyboard() = 0;
  // Forgets every key and button held, as when the engine loses the
  // keyboard: the next snapshot is all up until a new press.
  virtual void ReleaseAllKeys() = 0;
  // How many joystick slots the system offers (0 when joysticks are not
  // supported at all); at most kJoystickSlots.
  virtual int JoystickSlots() = 0;
  // The joystick plugged into `slot`; false when the slot is empty or
  // does not answer.
  virtual bool ReadJoystick(int slot, JoystickReading* reading) = 0;
};

}  // namespace qv::platform
