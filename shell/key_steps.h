// The per-frame key state machine: every polled key is advanced once per
// frame by one of four handlers, chosen by its state (idle 0, held 2) plus
// its down bit. A key held n frames reads n; a released key reads -1, -2,
// ... one less each frame.
#pragma once

#include <array>
#include <cstdint>

#include "shell/input_state.h"

namespace qv {

using KeyStepHandler = void (*)(InputState& input, int key);

void KeyStepIdle(InputState& input, int key);     // idle, up: counter - 1
void KeyStepPress(InputState& input, int key);    // idle, down: counter 1, held, one more press
void KeyStepRelease(InputState& input, int key);  // held, up: counter -1, idle
void KeyStepHeld(InputState& input, int key);     // held, down: counter + 1

// Indexed by state + down bit.
inline constexpr std::array<KeyStepHandler, 4> kKeyStateHandlerTable = {KeyStepIdle, KeyStepPress, KeyStepRelease,
                                                                        KeyStepHeld};

// Advances one key by its down byte (bit 7).
inline void StepKey(InputState& input, int key) {
  const size_t k = static_cast<size_t>(key);
  const int slot = static_cast<int>(input.state[k]) + (input.down[k] >> 7);
  kKeyStateHandlerTable[static_cast<size_t>(slot)](input, key);
}

// The 117 virtual keys of the keyboard stepped each frame, in their order:
// back, tab, enter, shift, control, alt, pause, escape, space to the down
// arrow, print screen to help, the digits, the letters, the numeric keypad,
// F1 to F24, num lock, scroll lock, the sided shift, control and alt keys
// and the punctuation keys.
inline constexpr int kKeyCodeCount = 117;
extern const std::array<uint8_t, kKeyCodeCount> kKeyCodeTable;

}  // namespace qv
