// The headless input devices: the keys and buttons the scripted user holds
// (QV_EVENTS, delivered by the headless windows), where the pointer is on
// the desktop, and sixteen joystick slots that the user plugs joysticks
// into. The headless windows feed them; the engine reads them through
// platform::Input and Display::CursorOnDesktop like the real devices.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/display.h"
#include "platform/input.h"

namespace qv::platform {

// The state the headless windows, input and display share.
class NullDevices {
 public:
  // A key or mouse button (by virtual-key code) goes down or up. A sided
  // Shift, Control or Alt also holds its unsided code while either side is
  // down; an unsided one stands for the left key.
  void SetKey(int virtual_key, bool down);
  bool KeyDown(int virtual_key) const;
  KeyboardSnapshot Keyboard() const;
  void ReleaseAllKeys();

  void MovePointer(ScreenPoint desktop);
  ScreenPoint Pointer() const;

  // Joysticks: a slot answers once plugged, from the rest position.
  void Plug(int slot);
  void Unplug(int slot);
  bool Plugged(int slot) const;
  // Each changes a plugged joystick only; false when the slot is empty.
  bool SetAxis(int slot, int axis, uint32_t value);  // axis 0..5: X, Y, Z, R, U, V
  bool SetButton(int slot, int button, bool down);
  bool SetPov(int slot, uint32_t value);
  bool ReadJoystick(int slot, JoystickReading* reading) const;


 private:
  // The reading of a plugged slot; null for an empty or unknown one. The
  // lock must be held.
  JoystickReading* PluggedReading(int slot);

  mutable std::mutex mutex_;
  std::array<bool, 256> held_{};  // by the code the user pressed
  ScreenPoint pointer_{};
  std::array<bool, kJoystickSlots> plugged_{};
  std::array<JoystickReading, kJoystickSlots> joysticks_{};
};

// platform::Input over the shared devices: sixteen slots, always offered.
std::unique_ptr<Input> CreateNullInput(std::shared_ptr<NullDevices> devices);

}  // namespace qv::platform
