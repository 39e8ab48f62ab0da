/*
 * Holds the simulated state of keyboard, pointer and joysticks, and offers part of it through the
 * Input interface. NullInput keeps no state: it shares one NullDevices, so what is set there shows
 * up in the next read. A single mutex covers the whole state, and readers get copies. Held keys
 * are stored under left or right modifier codes, and the codes without a side are worked out when
 * a snapshot is made.
 */
#include "platform/null/null_input.h"

#include "platform/key_messages.h"

namespace qv::platform {
namespace {

constexpr int kVkShift = 0x10, kVkControl = 0x11, kVkAlt = 0x12;
constexpr int kVkLeftShift = 0xA0, kVkLeftControl = 0xA2, kVkLeftAlt = 0xA4;

// The left-hand code of an unsided modifier; other codes stay.
int SidedCode(int virtual_key) {
  // Without this, 0x10 and 0xA0 would be two separate keys. Both are stored as 0xA0, so pressing
  // one and releasing the other leaves nothing held.
  switch (virtual_key) {
    case kVkShift: return kVkLeftShift;
    case kVkControl: return kVkLeftControl;
    case kVkAlt: return kVkLeftAlt;
    default: return virtual_key;
  }
}

// Keeps the code within the range of a byte, as the array index and the uint8_t cast need; 0 is
// not accepted as a key.
bool ValidKey(int virtual_key) { return virtual_key > 0 && virtual_key < 256; }
bool ValidSlot(int slot) { return slot >= 0 && slot < kJoystickSlots; }

class NullInput final : public Input {
 public:
  explicit NullInput(std::shared_ptr<NullDevices> devices) : devices_(std::move(devices)) {}
  KeyboardSnapshot Keyboard() override { return devices_->Keyboard(); }
  void ReleaseAllKeys() override { devices_->ReleaseAllKeys(); }
  int JoystickSlots() override { return kJoystickSlots; }
  bool ReadJoystick(int slot, JoystickReading* reading) override { return devices_->ReadJoystick(slot, reading); }

 private:
  std::shared_ptr<NullDevices> devices_;
};

}  // namespace

void NullDevices::SetKey(int virtual_key, bool down) {
  if (!ValidKey(virtual_key)) return;
  std::lock_guard lock(mutex_);
  held_[static_cast<size_t>(SidedCode(virtual_key))] = down;
}

bool NullDevices::KeyDown(int virtual_key) const {
  // The range test comes first because the code is an index. Reading the snapshot instead of held_
  // lets 0x10 be found although it is stored as 0xA0. Keyboard() does the locking, so no lock is
  // taken here.
  return ValidKey(virtual_key) && (Keyboard()[static_cast<size_t>(virtual_key)] & kKeyDownBit) != 0;
}

KeyboardSnapshot NullDevices::Keyboard() const {
  std::lock_guard lock(mutex_);
  KeyboardSnapshot snapshot{};
  // Either side of a modifier holds its unsided code too.
  for (size_t code = 0; code < held_.size(); ++code) {
    // Bits are only added, so a released side cannot clear the shared code while the other side is
    // still held.
    if (!held_[code]) continue;
    snapshot[code] = kKeyDownBit;
    snapshot[UnsidedVirtualKey(static_cast<uint8_t>(code))] = kKeyDownBit;
  }
  return snapshot;
}

void NullDevices::ReleaseAllKeys() {
  std::lock_guard lock(mutex_);
  held_.fill(false);
}

void NullDevices::MovePointer(ScreenPoint desktop) {
  std::lock_guard lock(mutex_);
  pointer_ = desktop;
}

ScreenPoint NullDevices::Pointer() const {
  std::lock_guard lock(mutex_);
  return pointer_;
}

void NullDevices::Plug(int slot) {
  if (!ValidSlot(slot)) return;
  std::lock_guard lock(mutex_);
  plugged_[static_cast<size_t>(slot)] = true;
  // A stick starts from default values each time it is plugged in, whatever it showed before.
  // Unplug only clears the flag, which is enough to hide the reading.
  joysticks_[static_cast<size_t>(slot)] = JoystickReading{};
}

void NullDevices::Unplug(int slot) {
  if (!ValidSlot(slot)) return;
  std::lock_guard lock(mutex_);
  plugged_[static_cast<size_t>(slot)] = false;
}

bool NullDevices::Plugged(int slot) const {
  std::lock_guard lock(mutex_);
  return ValidSlot(slot) && plugged_[static_cast<size_t>(slot)];
}

// Takes no lock: the caller must hold mutex_ for the call and for as long as it uses the pointer.
// Null covers both a slot out of range and an empty one.
JoystickReading* NullDevices::PluggedReading(int slot) {
  if (!ValidSlot(slot) || !plugged_[static_cast<size_t>(slot)]) return nullptr;
  return &joysticks_[static_cast<size_t>(slot)];
}

bool NullDevices::SetAxis(int slot, int axis, uint32_t value) {
  std::lock_guard lock(mutex_);
  JoystickReading* reading = PluggedReading(slot);
  if (reading == nullptr || axis < 0 || axis > 5) return false;
  // The array order gives the axis numbers their meaning, so axis 3 is r; its six entries match
  // the 0 to 5 check above.
  uint32_t* const axes[] = {&reading->x, &reading->y, &reading->z, &reading->r, &reading->u, &reading->v};
  *axes[axis] = value;
  return true;
}

bool NullDevices::SetButton(int slot, int button, bool down) {
  std::lock_guard lock(mutex_);
  JoystickReading* reading = PluggedReading(slot);
  if (reading == nullptr || button < 0 || button > 31) return false;
  // The unsigned 1 keeps the shift defined up to button 31. Button 3 is bit 8: pressing it turns 5
  // into 13, releasing it turns 13 back into 5.
  const uint32_t bit = uint32_t{1} << button;
  reading->buttons = down ? reading->buttons | bit : reading->buttons & ~bit;
  return true;
}

bool NullDevices::SetPov(int slot, uint32_t value) {
  std::lock_guard lock(mutex_);
  JoystickReading* reading = PluggedReading(slot);
  if (reading == nullptr) return false;
  reading->pov = value;
  return true;
}

bool NullDevices::ReadJoystick(int slot, JoystickReading* reading) const {
  std::lock_guard lock(mutex_);
  // The cast lets a const method share the lookup; the result is only read.
  const JoystickReading* plugged = const_cast<NullDevices*>(this)->PluggedReading(slot);
  if (plugged == nullptr) return false;
  // The reading is copied while the lock is held. A null pointer is allowed and merely asks
  // whether the slot is plugged.
  if (reading != nullptr) *reading = *plugged;
  return true;
}


std::unique_ptr<Input> CreateNullInput(std::shared_ptr<NullDevices> devices) {
  return std::make_unique<NullInput>(std::move(devices));
}

}  // namespace qv::platform
