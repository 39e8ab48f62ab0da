/*
 * Keeps the state of keyboard, mouse buttons and joysticks from SDL's events, and makes window
 * messages of the key, text and mouse ones. Take sorts an event on the main thread: keys and
 * buttons change the tables under the mutex before any message is made, while joystick events only
 * lead to Plug, Unplug or Refresh. Refresh copies a device's whole state into `readings_`, which
 * is what ReadJoystick hands to other threads, so these never call SDL. SdlInput is a thin layer
 * that passes the engine's calls on to the shared SdlInputDevices.
 */
#include "platform/sdl/sdl_input.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/key_messages.h"
#include "platform/sdl/sdl_joystick_layout.h"
#include "platform/sdl/sdl_key_codes.h"

namespace qv::platform {

namespace {

// The sided codes, as `key_of_scancode_` holds them; the messages carry the unsided ones.
constexpr uint8_t kVkLeftAlt = 0xA4, kVkRightAlt = 0xA5, kVkLeftControl = 0xA2, kVkRightControl = 0xA3;
constexpr int kWheelNotch = 120;

// The snapshot's key of an SDL mouse button; 0 for buttons past the fifth.
uint8_t MouseKeyOf(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return kVkLeftButton;
    case SDL_BUTTON_RIGHT: return kVkRightButton;
    case SDL_BUTTON_MIDDLE: return kVkMiddleButton;
    case SDL_BUTTON_X1: return kVkExtraButton1;
    case SDL_BUTTON_X2: return kVkExtraButton2;
    default: return 0;
  }
}

// SDL's own database of every known pad is a few hundred kilobytes; a file
// far beyond it would only cost start-up time and memory.
constexpr off_t kControllerMappingsLimit = off_t{4} << 20;

// The game's mappings file, read whole when it is a regular file within the
// limit; the file is opened without waiting, so a FIFO put in its place
// cannot hold start-up. Empty when there is nothing to add.
std::string ReadControllerMappings(const std::string& path) {
  if (path.empty()) return {};
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return {};
  std::string text;
  struct stat status {};
  // The check is made on the open descriptor, not on the path, so the file checked is the file
  // read even if the path is replaced meanwhile.
  if (fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    if (status.st_size > kControllerMappingsLimit) {
      std::fprintf(stderr,
                   "qvengine: the game controller mappings in %s are skipped: the file is larger than %lld MiB\n",
                   path.c_str(), static_cast<long long>(kControllerMappingsLimit >> 20));
    } else {
      text.resize(static_cast<size_t>(status.st_size));
      size_t done = 0;
      // read may return less than asked for, so it is repeated until the size fstat gave is
      // reached. End of file or an error stops it early, and the text is then cut to the bytes
      // that did arrive.
      while (done < text.size()) {
        const ssize_t got = read(descriptor, text.data() + done, text.size() - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
      }
      text.resize(done);
    }
  }
  close(descriptor);
  return text;
}

JoystickReading ReadController(SDL_GameController* controller) {
  const auto axis = [controller](SDL_GameControllerAxis which) { return SDL_GameControllerGetAxis(controller, which); };
  const auto button = [controller](SDL_GameControllerButton which) {
    return SDL_GameControllerGetButton(controller, which) != 0;
  };
  PadSample pad;
  pad.left_x = axis(SDL_CONTROLLER_AXIS_LEFTX);
  pad.left_y = axis(SDL_CONTROLLER_AXIS_LEFTY);
  pad.right_x = axis(SDL_CONTROLLER_AXIS_RIGHTX);
  pad.right_y = axis(SDL_CONTROLLER_AXIS_RIGHTY);
  pad.left_trigger = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  pad.right_trigger = axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
  pad.a = button(SDL_CONTROLLER_BUTTON_A);
  pad.b = button(SDL_CONTROLLER_BUTTON_B);
  pad.x = button(SDL_CONTROLLER_BUTTON_X);
  pad.y = button(SDL_CONTROLLER_BUTTON_Y);
  pad.left_shoulder = button(SDL_CONTROLLER_BUTTON_LEFTSHOULDER);
  pad.right_shoulder = button(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
  pad.back = button(SDL_CONTROLLER_BUTTON_BACK);
  pad.start = button(SDL_CONTROLLER_BUTTON_START);
  pad.left_stick = button(SDL_CONTROLLER_BUTTON_LEFTSTICK);
  pad.right_stick = button(SDL_CONTROLLER_BUTTON_RIGHTSTICK);
  // The four buttons become one hat byte, so a pad's directions go through the same PointOfView as
  // a plain joystick's hat. Up and right held together set both bits.
  pad.dpad = static_cast<uint8_t>((button(SDL_CONTROLLER_BUTTON_DPAD_UP) ? kHatUp : 0) |
                                  (button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT) ? kHatRight : 0) |
                                  (button(SDL_CONTROLLER_BUTTON_DPAD_DOWN) ? kHatDown : 0) |
                                  (button(SDL_CONTROLLER_BUTTON_DPAD_LEFT) ? kHatLeft : 0));
  return PadReading(pad);
}

JoystickReading ReadPlainJoystick(SDL_Joystick* joystick) {
  std::array<int16_t, 6> axes{};
  // The clamp keeps a device with more axes than the reading has fields inside the array (of 8
  // axes the first 6 are read), and turns SDL's negative error result into no axes. The button
  // count is treated the same way, up to 32.
  const int axis_count = std::clamp(SDL_JoystickNumAxes(joystick), 0, static_cast<int>(axes.size()));
  for (int i = 0; i < axis_count; ++i) axes[static_cast<size_t>(i)] = SDL_JoystickGetAxis(joystick, i);
  std::array<bool, 32> buttons{};
  const int button_count = std::clamp(SDL_JoystickNumButtons(joystick), 0, static_cast<int>(buttons.size()));
  for (int i = 0; i < button_count; ++i) buttons[static_cast<size_t>(i)] = SDL_JoystickGetButton(joystick, i) != 0;
  // Only the first hat counts. SDL's byte goes on unconverted, so the kHat bits must have the
  // layout of SDL's hat bits.
  const uint8_t hat = SDL_JoystickNumHats(joystick) > 0 ? SDL_JoystickGetHat(joystick, 0) : 0;
  return PlainJoystickReading(std::span(axes.data(), static_cast<size_t>(axis_count)),
                              std::span(buttons.data(), static_cast<size_t>(button_count)), hat);
}

// Shares ownership of the devices, so they live at least as long as the engine's Input.
class SdlInput final : public Input {
 public:
  SdlInput(std::shared_ptr<SdlInputDevices> devices, std::shared_ptr<MainThreadCalls> calls)
      : devices_(std::move(devices)), calls_(std::move(calls)) {}

  KeyboardSnapshot Keyboard() override { return devices_->Keyboard(); }
  void ReleaseAllKeys() override { devices_->ReleaseAllKeys(); }
  int JoystickSlots() override { return devices_->JoystickSlots(); }
  bool ReadJoystick(int slot, JoystickReading* reading) override { return devices_->ReadJoystick(slot, reading); }


 private:
  std::shared_ptr<SdlInputDevices> devices_;
  std::shared_ptr<MainThreadCalls> calls_;
};

}  // namespace

SdlInputDevices::SdlInputDevices(const std::string& controller_mappings_file) {
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // Starting the game controller support starts SDL's joystick support too. When it fails, the
  // flag stays false: JoystickSlots answers 0, Plug does nothing and the destructor has no
  // subsystem to quit.
  joysticks_started_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  if (!joysticks_started_) {
    std::fprintf(stderr, "qvengine: joysticks cannot be used: %s\n", SDL_GetError());
    return;
  }
  const std::string mappings = ReadControllerMappings(controller_mappings_file);
  // SDL reads the bytes in place, so `mappings` must live until they are parsed below. The size
  // fits an int because the reader stops at 4 MiB.
  SDL_RWops* mapping_bytes =
      mappings.empty() ? nullptr : SDL_RWFromConstMem(mappings.data(), static_cast<int>(mappings.size()));
  // The 1 makes SDL free the stream, whether or not the mappings can be read.
  if (mapping_bytes != nullptr && SDL_GameControllerAddMappingsFromRW(mapping_bytes, 1) < 0) {
    std::fprintf(stderr, "qvengine: the game controller mappings in %s cannot be read: %s\n",
                 controller_mappings_file.c_str(), SDL_GetError());
  }
  // The devices already plugged arrive as events at the next pump.
}

SdlInputDevices::~SdlInputDevices() {
  // Devices are closed before their subsystem is quit. A controller's `joystick` belongs to the
  // controller, so closing the controller is enough; only a plain joystick is closed by itself.
  for (const Device& device : devices_) {
    if (device.controller != nullptr) SDL_GameControllerClose(device.controller);
    else if (device.joystick != nullptr) SDL_JoystickClose(device.joystick);
  }
  if (joysticks_started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Ball movements and the controller's removal are accepted too, though Take changes nothing for
// them.
bool SdlInputDevices::Takes(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_JOYAXISMOTION:
    case SDL_JOYBALLMOTION:
    case SDL_JOYHATMOTION:
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
    case SDL_JOYDEVICEADDED:
    case SDL_JOYDEVICEREMOVED:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERDEVICEREMAPPED: return true;
    default: return false;
  }
}

// Joystick and controller events belong to no window and give 0; Take does not use the window
// number for them.
uint32_t SdlInputDevices::WindowIdOf(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return event.key.windowID;
    case SDL_TEXTINPUT: return event.text.windowID;
    case SDL_MOUSEMOTION: return event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return event.button.windowID;
    case SDL_MOUSEWHEEL: return event.wheel.windowID;
    default: return 0;
  }
}

std::vector<WindowMessage> SdlInputDevices::Take(const SDL_Event& event, int window) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return TakeKey(event, window);
    case SDL_TEXTINPUT: return TakeText(event, window);
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return TakeMouse(event, window);
    // In an "added" event `which` is a device index, valid only for now; in a removal, a remapping
    // or a movement it is the instance id that stays with the device. Plug therefore takes the
    // one, Unplug and Refresh the other.
    case SDL_JOYDEVICEADDED: Plug(event.jdevice.which); return {};
    // A mapping added for a device plugged already: it is read through it now.
    case SDL_CONTROLLERDEVICEADDED: Plug(event.cdevice.which); return {};
    // The game controller's removal comes with its joystick's, which is taken.
    case SDL_JOYDEVICEREMOVED: Unplug(event.jdevice.which); return {};
    // The value in the event is not used: Refresh reads the whole device again. A mapped pad
    // reports a movement both as a joystick and as a controller, and the second refresh merely
    // repeats the first.
    case SDL_JOYAXISMOTION: Refresh(event.jaxis.which); return {};
    case SDL_JOYBALLMOTION: return {};
    case SDL_JOYHATMOTION: Refresh(event.jhat.which); return {};
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: Refresh(event.jbutton.which); return {};
    case SDL_CONTROLLERAXISMOTION: Refresh(event.caxis.which); return {};
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: Refresh(event.cbutton.which); return {};
    case SDL_CONTROLLERDEVICEREMAPPED: Refresh(event.cdevice.which); return {};
    default: return {};
  }
}

std::vector<WindowMessage> SdlInputDevices::TakeKey(const SDL_Event& event, int window) {
  const int scancode = event.key.keysym.scancode;
  // The scancode is an index into the table, so one outside its 512 entries is dropped.
  if (scancode < 0 || static_cast<size_t>(scancode) >= key_of_scancode_.size()) return {};
  uint8_t virtual_key = 0;
  bool was_down = false;
  bool alt = false;
  bool control = false;
  {
    std::lock_guard lock(mutex_);
    uint8_t& held = key_of_scancode_[static_cast<size_t>(scancode)];
    if (event.type == SDL_KEYUP) {
      // Clearing the entry lets go of whatever key the press stored, so the release needs no look
      // at Num Lock.
      held = 0;
      return {};
    }
    was_down = held != 0;
    // Num Lock is looked at on the first press only; a repeat keeps the stored key even if the
    // lock has changed since.
    if (!was_down) held = VirtualKeyOfScancode(scancode, (event.key.keysym.mod & KMOD_NUM) != 0);
    virtual_key = held;
    // The key is in the table by now, so a press of Alt counts itself as held.
    alt = Held(kVkLeftAlt) || Held(kVkRightAlt);
    control = Held(kVkLeftControl) || Held(kVkRightControl);
  }
  // This test comes after the table's update: a key pressed outside the engine's windows still
  // shows in the snapshot. A scancode without a virtual key gives 0 and no message.
  if (window < 0 || virtual_key == 0) return {};
  // Alt with F4 is a system key, Control and Alt with Q is not, and F10 is one with any modifiers.
  const bool system_key = (alt && !control) || virtual_key == kVkF10;
  // SDL's repeat flag is needed beside the table: after ReleaseAllKeys the table has forgotten a
  // key that is still physically down.
  const int64_t previous = was_down || event.key.repeat != 0 ? kKeyPreviouslyDown : 0;
  return {WindowMessage{system_key ? MessageKind::kSysKeyDown : MessageKind::kKeyDown, window,
                        UnsidedVirtualKey(virtual_key), previous}};
}

std::vector<WindowMessage> SdlInputDevices::TakeText(const SDL_Event& event, int window) {
  if (window < 0) return {};
  std::vector<WindowMessage> characters;
  // The length is bounded by the event's buffer, so a text filling it without a terminator is not
  // read past its end.
  const std::string_view text(event.text.text, strnlen(event.text.text, sizeof event.text.text));
  // One event can carry several characters, as when the input method commits a word; each code
  // becomes its own message, in order.
  for (int64_t code : Cp932CharacterCodes(text)) {
    characters.emplace_back(MessageKind::kCharacter, window, code);
  }
  return characters;
}

std::vector<WindowMessage> SdlInputDevices::TakeMouse(const SDL_Event& event, int window) {
  if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
    const SDL_MouseButtonEvent& press = event.button;
    const uint8_t key = MouseKeyOf(press.button);
    if (key == 0) return {};
    const bool down = event.type == SDL_MOUSEBUTTONDOWN;
    {
      // The state changes before the window is tested, so a button let go outside the engine's
      // windows does not stay held in the snapshot.
      std::lock_guard lock(mutex_);
      // The bit is the key's own number, not an index from 0: the left button, key 1, is bit 1
      // (0x02), and the second extra button, key 6, is bit 6 (0x40).
      if (down) mouse_buttons_ = static_cast<uint8_t>(mouse_buttons_ | (1U << key));
      else mouse_buttons_ = static_cast<uint8_t>(mouse_buttons_ & ~(1U << key));
    }
    if (window < 0) return {};
    MessageKind kind;
    // Releases of the right and middle buttons, and both changes of the extra ones, are seen only
    // in the snapshot.
    if (key == kVkLeftButton) kind = down ? MessageKind::kLeftButtonDown : MessageKind::kLeftButtonUp;
    else if (down && key == kVkRightButton) kind = MessageKind::kRightButtonDown;
    else if (down && key == kVkMiddleButton) kind = MessageKind::kMiddleButtonDown;
    else return {};
    return {WindowMessage{kind, window, press.x, press.y}};
  }
  if (window < 0) return {};
  if (event.type == SDL_MOUSEMOTION) {
    return {WindowMessage{MessageKind::kMouseMove, window, event.motion.x, event.motion.y}};
  }
  // The wheel.
  const SDL_MouseWheelEvent& wheel = event.wheel;
  double notches = wheel.preciseY;
  if (notches == 0 && wheel.y != 0) notches = wheel.y;  // a pushed event without the precise value
  // A flipped wheel reports its direction reversed, so the sign is turned back.
  if (wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
  // A NaN let through would stay in `wheel_carry_` and spoil each later movement.
  if (!std::isfinite(notches)) return {};
  // Two steps of 1/64 notch are 1.875 units each: the first reports 1 and carries 0.875, the
  // second makes 2.75, reports 2 and carries 0.75. Truncating towards zero treats both directions
  // alike. The clamp keeps the delta within 16 signed bits, and what lies beyond is dropped, not
  // carried.
  const double units = std::clamp(wheel_carry_ + notches * kWheelNotch, -32768.0, 32767.0);
  const auto delta = static_cast<int64_t>(std::trunc(units));
  wheel_carry_ = units - static_cast<double>(delta);
  if (delta == 0) return {};
  return {WindowMessage{MessageKind::kMouseWheel, window, delta, 0}};
}

// The caller must hold `mutex_`, as TakeKey does. The search is by virtual key, so a key counts as
// held while at least one scancode that gave it is down.
bool SdlInputDevices::Held(uint8_t virtual_key) const {
  return std::find(key_of_scancode_.begin(), key_of_scancode_.end(), virtual_key) != key_of_scancode_.end();
}

// The snapshot is built anew from the held scancodes at each call. Right Control (0xA3) sets 0x11
// as well, and with both Controls down, letting go of one leaves 0x11 set through the other.
KeyboardSnapshot SdlInputDevices::Keyboard() {
  KeyboardSnapshot snapshot{};
  std::lock_guard lock(mutex_);
  for (uint8_t key : key_of_scancode_) {
    if (key == 0) continue;
    snapshot[key] = kKeyDownBit;
    snapshot[UnsidedVirtualKey(key)] = kKeyDownBit;
  }
  for (uint8_t key : {kVkLeftButton, kVkRightButton, kVkMiddleButton, kVkExtraButton1, kVkExtraButton2}) {
    if ((mouse_buttons_ & (1U << key)) != 0) snapshot[key] = kKeyDownBit;
  }
  return snapshot;
}

// A key still physically down comes back with its next auto-repeat, which finds its entry empty
// and fills it again.
void SdlInputDevices::ReleaseAllKeys() {
  std::lock_guard lock(mutex_);
  key_of_scancode_.fill(0);
  mouse_buttons_ = 0;
}

// A null `reading` only asks whether the slot is taken. On false, `reading` is left untouched.
bool SdlInputDevices::ReadJoystick(int slot, JoystickReading* reading) {
  if (slot < 0 || slot >= kJoystickSlots) return false;
  std::lock_guard lock(mutex_);
  if (!plugged_[static_cast<size_t>(slot)]) return false;
  if (reading != nullptr) *reading = readings_[static_cast<size_t>(slot)];
  return true;
}

int SdlInputDevices::SlotOf(int32_t instance) const {
  for (int slot = 0; slot < kJoystickSlots; ++slot) {
    // Free slots hold instance -1, so without the second test a search for SDL's error value -1
    // would find a free slot.
    if (devices_[static_cast<size_t>(slot)].instance == instance && instance >= 0) return slot;
  }
  return -1;
}

void SdlInputDevices::Plug(int device_index) {
  if (!joysticks_started_) return;
  const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(device_index);
  // Negative when the index no longer names a device, as when it was pulled out before the event
  // was handled.
  if (instance < 0) return;
  const bool mapped = SDL_IsGameController(device_index) == SDL_TRUE;
  int slot = SlotOf(instance);
  // A mapped pad is announced twice, as a joystick and as a controller, and the second
  // announcement ends here. Only a device so far read as a plain joystick that now has a mapping
  // goes on, and keeps its slot.
  if (slot >= 0 && (devices_[static_cast<size_t>(slot)].controller != nullptr || !mapped)) return;  // known already
  if (slot < 0) {
    // The lowest free slot is taken; devices in other slots never move.
    const auto free = std::find_if(devices_.begin(), devices_.end(), [](const Device& d) { return d.instance < 0; });
    if (free == devices_.end()) return;  // every slot taken: it waits for one to free
    slot = static_cast<int>(free - devices_.begin());
  }
  Device opened;
  opened.instance = instance;
  if (mapped) {
    opened.controller = SDL_GameControllerOpen(device_index);
    if (opened.controller != nullptr) opened.joystick = SDL_GameControllerGetJoystick(opened.controller);
  }
  // Also the way out when the controller could not be opened: the device is then read as a plain
  // joystick.
  if (opened.joystick == nullptr) opened.joystick = SDL_JoystickOpen(device_index);
  // Nothing has been stored yet, so a failure leaves the slot as it was.
  if (opened.joystick == nullptr) return;
  Device& device = devices_[static_cast<size_t>(slot)];
  // A plain joystick that got a mapping: SDL counts opens, so closing the
  // plain one leaves the controller's.
  if (device.joystick != nullptr && device.controller == nullptr) SDL_JoystickClose(device.joystick);
  device = opened;
  // Must follow the store above, because Refresh finds the slot by its instance. It gives the slot
  // a first reading and marks it plugged, without waiting for a movement.
  Refresh(instance);
}

void SdlInputDevices::Unplug(int32_t instance) {
  const int slot = SlotOf(instance);
  if (slot < 0) return;
  Device& device = devices_[static_cast<size_t>(slot)];
  if (device.controller != nullptr) SDL_GameControllerClose(device.controller);
  else SDL_JoystickClose(device.joystick);
  // The slot must be free before PlugWaitingDevices runs, or a waiting device would find no place.
  device = Device{};
  {
    std::lock_guard lock(mutex_);
    plugged_[static_cast<size_t>(slot)] = false;
    readings_[static_cast<size_t>(slot)] = JoystickReading{};
  }
  PlugWaitingDevices();
}

// A device that found every slot taken gets the one freed.
void SdlInputDevices::PlugWaitingDevices() {
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    // If the slots are full again, Plug returns without a change, so the remaining devices simply
    // go on waiting.
    if (SlotOf(SDL_JoystickGetDeviceInstanceID(index)) < 0) Plug(index);
  }
}

void SdlInputDevices::Refresh(int32_t instance) {
  const int slot = SlotOf(instance);
  // Events of a device without a slot are ignored.
  if (slot < 0) return;
  const Device& device = devices_[static_cast<size_t>(slot)];
  // SDL is read before the lock is taken, so a thread asking for the keyboard does not wait for
  // the device.
  const JoystickReading reading =
      device.controller != nullptr ? ReadController(device.controller) : ReadPlainJoystick(device.joystick);
  // Flag and reading change under one lock, so ReadJoystick cannot see a newly plugged slot with
  // the reading from before.
  std::lock_guard lock(mutex_);
  plugged_[static_cast<size_t>(slot)] = true;
  readings_[static_cast<size_t>(slot)] = reading;
}

std::unique_ptr<Input> CreateSdlInput(std::shared_ptr<SdlInputDevices> devices,
                                      std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<SdlInput>(std::move(devices), std::move(calls));
}

}  // namespace qv::platform
