// The joysticks as keys: pad p's four directions and 32 buttons are the
// keys 384 + 36p onwards. An axis reads 0..65535 with its rest exactly at
// 0x7FFF: one unit off it is a direction (there is no dead zone).
#pragma once

#include "platform/input.h"
#include "shell/input_state.h"

namespace qv {

// Sets the 36 key bytes of `pad` from its reading; a pad that did not
// answer has every key up.
void SetJoystickKeys(InputState& input, int pad, const platform::JoystickReading* reading);

// The frame step's joystick poll: the readings the main thread took last
// become key bytes, and every offered pad's keys are stepped.
void PollJoysticks(InputState& input, int32_t slots, const std::array<uint8_t, kJoystickCount>& answered,
                   const std::array<platform::JoystickReading, kJoystickCount>& readings);

}  // namespace qv
