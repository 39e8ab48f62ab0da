// The SDL back end of the input seam (platform/input.h): the keyboard, the
// mouse buttons and the joysticks as SDL's events leave them. The windows'
// pump (sdl_windows.cpp) hands every keyboard, mouse, joystick and game
// controller event to SdlInputDevices on the main thread; the key and
// mouse events also become the window messages the window procedure reads.
//
// Keys: a press, and each auto-repeat, is kKeyDown with the unsided
// virtual-key code (Shift 0x10, Control 0x11, Alt 0x12, as Windows' key
// messages carry them), or kSysKeyDown while an Alt key is held without a
// Control key (Control with Alt is how Windows types AltGr characters) and
// for F10, as Windows makes them system keys. `lparam` has bit 30 set for an
// auto-repeat (the key was down already). A release only changes the
// snapshot. The virtual key a press gave is the one its release lets go,
// whatever Num Lock did meanwhile. Text typed (through the input method,
// too) comes as kCharacter messages, a character each in CP932.
//
// Mouse: the buttons are keys 1 (left), 2 (right), 4 (middle), 5 and 6
// (the extra buttons) of the snapshot. In the window they happen in: the
// left button's press and release, the right and middle buttons' presses
// and every movement as messages with the client point; the wheel as
// kMouseWheel in units of 120 a notch, positive away from the user
// (fractions of a notch from smooth wheels add up until they make a unit).
//
// Joysticks: the 16 slots are taken in the order devices arrive, and a
// device keeps its slot while it stays plugged; an unplugged slot reads
// false until another device takes it. A device SDL has a game controller
// mapping for (its own database, SDL_GAMECONTROLLERCONFIG, or the game's
// gamecontrollerdb.txt of up to 4 MiB) is read through the mapping as an Xbox pad is on
// Windows; any other one as a plain joystick (sdl_joystick_layout.h). Each
// device appears once. Joysticks are read while the engine's windows are in
// the background, as Windows' joystick API reads them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/main_thread_calls.h"
#include "platform/messages.h"

union SDL_Event;
struct _SDL_Joystick;
struct _SDL_GameController;

namespace qv::platform {

// Bit 30 of a key message's `lparam`: the key was down before (an
// auto-repeat).
inline constexpr int64_t kKeyPreviouslyDown = int64_t{1} << 30;

class SdlInputDevices {
 public:
  // Main thread, with SDL's video running. Starts SDL's joystick and game
  // controller support and adds the mappings of `controller_mappings_file`
  // when that file exists (a damaged one is told on the standard error and
  // left out). Without joystick support the slots are 0 and the keyboard
  // and mouse still work.
  explicit SdlInputDevices(const std::string& controller_mappings_file = {});
  ~SdlInputDevices();
  SdlInputDevices(const SdlInputDevices&) = delete;
  SdlInputDevices& operator=(const SdlInputDevices&) = delete;

  // Whether `event` is a keyboard, text, mouse, joystick or game controller event.
  static bool Takes(const SDL_Event& event);
  // The SDL window a keyboard, text or mouse event happened in; 0 for none.
  static uint32_t WindowIdOf(const SDL_Event& event);

  // Main thread: takes an event `Takes` accepts, of engine window `window`
  // (-1 when it is none of them: the state changes, no message is made),
  // and returns its window messages.
  std::vector<WindowMessage> Take(const SDL_Event& event, int window);

  // The seam's calls; any thread.
  KeyboardSnapshot Keyboard();
  void ReleaseAllKeys();
  int JoystickSlots() const { return joysticks_started_ ? kJoystickSlots : 0; }
  bool ReadJoystick(int slot, JoystickReading* reading);

 private:
  struct Device {
    _SDL_Joystick* joystick = nullptr;
    _SDL_GameController* controller = nullptr;  // when read through a mapping
    int32_t instance = -1;                      // SDL's id of the plugged device
  };

  std::vector<WindowMessage> TakeKey(const SDL_Event& event, int window);
  std::vector<WindowMessage> TakeText(const SDL_Event& event, int window);
  std::vector<WindowMessage> TakeMouse(const SDL_Event& event, int window);
  void Plug(int device_index);
  void Unplug(int32_t instance);
  void PlugWaitingDevices();
  void Refresh(int32_t instance);
  int SlotOf(int32_t instance) const;
  bool Held(uint8_t virtual_key) const;

  bool joysticks_started_ = false;
  // Main thread only: the devices in their slots.
  std::array<Device, kJoystickSlots> devices_{};
  double wheel_carry_ = 0;  // units of 120 not yet reported

  std::mutex mutex_;  // guards what follows
  // The virtual key each held scancode pressed; 0 when it is up.
  std::array<uint8_t, 512> key_of_scancode_{};
  uint8_t mouse_buttons_ = 0;  // bit n: the mouse key n held (1, 2, 4, 5, 6)
  std::array<bool, kJoystickSlots> plugged_{};
  std::array<JoystickReading, kJoystickSlots> readings_{};
};

// The seam over `devices`; the pointer's visibility goes through SDL on
// the main thread (`calls`).
std::unique_ptr<Input> CreateSdlInput(std::shared_ptr<SdlInputDevices> devices,
                                      std::shared_ptr<MainThreadCalls> calls);

}  // namespace qv::platform
