/*
 * Turns each offered pad's reading into its 36 key bytes and then steps those keys, so that
 * joystick directions and buttons count frames just as keyboard keys do.
 */
#include "shell/joysticks.h"

#include <algorithm>

#include "shell/key_steps.h"

namespace qv {
namespace {

constexpr uint32_t kAxisRest = 0x7FFF;

uint8_t DownIf(bool down) { return down ? platform::kKeyDownBit : 0; }

}  // namespace

void SetJoystickKeys(InputState& input, int pad, const platform::JoystickReading* reading) {
  uint8_t* keys = input.down.data() + JoystickDirectionKey(pad, 0);
  if (reading == nullptr) {
    // A pad that stops answering thus releases its held keys at the next step instead of leaving
    // them held.
    std::fill(keys, keys + kKeysPerJoystick, 0);
    return;
  }
  // At rest both comparisons fail, so neither direction is down, and opposite directions are never
  // down together. A y of 0x7FFE is up and 0x8000 is down.
  keys[0] = DownIf(reading->y < kAxisRest);  // up
  keys[1] = DownIf(reading->y > kAxisRest);  // down
  keys[2] = DownIf(reading->x < kAxisRest);  // left
  keys[3] = DownIf(reading->x > kAxisRest);  // right
  for (int button = 0; button < kJoystickButtonCount; ++button) {
    // Button 2 of pad 1 is bit 2 of the reading and lands on key 384 + 36 + 4 + 2 = 426.
    keys[4 + button] = DownIf(((reading->buttons >> button) & 1u) != 0);
  }
}

void PollJoysticks(InputState& input, int32_t slots, const std::array<uint8_t, kJoystickCount>& answered,
                   const std::array<platform::JoystickReading, kJoystickCount>& readings) {
  // The clamp keeps the pad index inside the 16-element arrays. Pads past the count are not
  // stepped, so their counters stand still.
  const int count = std::clamp(slots, 0, kJoystickCount);
  for (int pad = 0; pad < count; ++pad) {
    const size_t p = static_cast<size_t>(pad);
    SetJoystickKeys(input, pad, answered[p] != 0 ? &readings[p] : nullptr);
    const int first = static_cast<int>(JoystickDirectionKey(pad, 0));
    for (int key = first; key < first + kKeysPerJoystick; ++key) StepKey(input, key);
  }
}

}  // namespace qv
