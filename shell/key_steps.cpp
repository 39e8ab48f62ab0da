/*
 * Holds the four handlers that StepKey picks from and the list of virtual keys the keyboard step
 * walks. Each handler changes the counter, and press and release also switch the state that
 * selects the handler in the next frame.
 */
#include "shell/key_steps.h"

namespace qv {

// A key never pressed counts down too, from 0 to -1 in its first frame.
void KeyStepIdle(InputState& input, int key) { --input.counter[static_cast<size_t>(key)]; }

void KeyStepPress(InputState& input, int key) {
  const size_t k = static_cast<size_t>(key);
  // Set, not added to: the idle counter may stand at -40, and a hold has to start from 1.
  input.counter[k] = 1;
  input.state[k] = KeyState::kHeld;
  ++input.press_count[k];
}

void KeyStepRelease(InputState& input, int key) {
  const size_t k = static_cast<size_t>(key);
  input.counter[k] = -1;
  input.state[k] = KeyState::kIdle;
}

void KeyStepHeld(InputState& input, int key) { ++input.counter[static_cast<size_t>(key)]; }

namespace {

constexpr std::array<uint8_t, kKeyCodeCount> MakeKeyCodeTable() {
  constexpr struct {
    uint8_t first, last;
  } kRanges[] = {{0x08, 0x09}, {0x0D, 0x0D}, {0x10, 0x13}, {0x1B, 0x1B}, {0x20, 0x28}, {0x2C, 0x2F},
                 {0x30, 0x39}, {0x41, 0x5A}, {0x60, 0x87}, {0x90, 0x91}, {0xA0, 0xA5}, {0xBA, 0xC0},
                 {0xDB, 0xDE}, {0xE2, 0xE2}};
  std::array<uint8_t, kKeyCodeCount> table{};
  size_t i = 0;
  for (const auto& range : kRanges) {
    // Both ends of a range are included, so 0x41 to 0x5A gives 26 entries. The order of the ranges
    // is the order in which the keys are stepped.
    for (int code = range.first; code <= range.last; ++code) table[i++] = static_cast<uint8_t>(code);
  }
  if (i != kKeyCodeCount) throw "the key code ranges do not fill the table";
  return table;
}

}  // namespace

// Built while compiling: a range list that does not give exactly the
// table's count does not compile.
constexpr std::array<uint8_t, kKeyCodeCount> kBuiltKeyCodeTable = MakeKeyCodeTable();
const std::array<uint8_t, kKeyCodeCount> kKeyCodeTable = kBuiltKeyCodeTable;

}  // namespace qv
