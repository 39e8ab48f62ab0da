#include "shell/input_variables.h"

#include <algorithm>
#include <array>

#include "core/engine.h"
#include "script/script_state.h"
#include "script/system_variable_numbers.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

namespace sv = system_variable;

bool ValidKey(int64_t key) { return key >= 0 && key < kKeyCount; }

// How a variable names its key; -1 for none. A counter or press count of
// no key reads 0 and is written nowhere.
using KeyOfVariable = int64_t (*)(const Engine& engine, int32_t number, int64_t element);

// By key index in the element, from 1.
int64_t KeyByIndex(const Engine&, int32_t, int64_t element) { return element >= 1 ? element : -1; }

// Through the command table's key map: the variable's slot is its number
// less the first of its range.
template <int32_t kFirst>
int64_t KeyBySlot(const Engine& engine, int32_t number, int64_t) {
  return engine.script->commands.key_map[static_cast<size_t>(number - kFirst) & 0xFF];
}

// A direction (number less the first of its range) of the pad in the
// element.
template <int32_t kFirst>
int64_t PadDirection(const Engine&, int32_t number, int64_t pad) {
  return pad < 0 || pad >= kJoystickCount ? -1 : JoystickDirectionKey(pad, number - kFirst);
}

// A button by its combined number (pad * 32 + button) in the element.
int64_t PadButton(const Engine&, int32_t, int64_t combined) {
  if (combined < 0 || combined >= int64_t{kJoystickCount} * kJoystickButtonCount) return -1;
  return JoystickButtonKey(combined / kJoystickButtonCount, combined % kJoystickButtonCount);
}

// A key's counter or press count.
using KeyValues = std::array<int64_t, kKeyCount> InputState::*;
template <KeyValues kValues, KeyOfVariable kKey>
int64_t ReadKeyValue(Engine& engine, int32_t number, int64_t element) {
  const int64_t key = kKey(engine, number, element);
  return ValidKey(key) ? (engine.shell->input.*kValues)[static_cast<size_t>(key)] : 0;
}
template <KeyOfVariable kKey>
constexpr SystemIntReader ReadCounter = ReadKeyValue<&InputState::counter, kKey>;
template <KeyOfVariable kKey>
constexpr SystemIntReader ReadPressCount = ReadKeyValue<&InputState::press_count, kKey>;

// Sets a key's counter: an idle key takes only a negative value (else 0),
// a held key only a positive one (else 0). Keys outside the input state
// are ignored.
void SetKeyCounter(Engine& engine, int64_t key, int64_t value) {
  if (!ValidKey(key)) return;
  InputState& input = engine.shell->input;
  const size_t k = static_cast<size_t>(key);
  // A script may shorten or lengthen a hold or a release, never give the
  // counter the sign that contradicts the key's state.
  if (input.state[k] == KeyState::kIdle) {
    input.counter[k] = value < 0 ? value : 0;
  } else {
    input.counter[k] = value > 0 ? value : 0;
  }
}


template <KeyOfVariable kKey>
int WriteCounter(Engine& engine, int32_t number, int64_t element, uint8_t, int64_t value) {
  SetKeyCounter(engine, kKey(engine, number, element), value);
  return 0;
}

template <KeyOfVariable kKey>
int WritePressCount(Engine& engine, int32_t number, int64_t element, uint8_t, int64_t value) {
  const int64_t key = kKey(engine, number, element);
  if (ValidKey(key)) engine.shell->input.press_count[static_cast<size_t>(key)] = value;
  return 0;
}

// The key index itself; 0 for a pad or button that does not exist.
template <KeyOfVariable kKey>
int64_t ReadKeyIndex(Engine& engine, int32_t number, int64_t element) {
  return std::max<int64_t>(kKey(engine, number, element), 0);
}

int64_t ReadLastKeyCode(Engine& e, int32_t, int64_t) { return e.shell->input.last_key_code; }
int WriteLastKeyCode(Engine& e, int32_t, int64_t, uint8_t, int64_t value) {
  e.shell->input.last_key_code = static_cast<int32_t>(value);
  return 0;
}
int64_t ReadLastMouseButton(Engine& e, int32_t, int64_t) { return e.shell->input.last_mouse_button; }
int WriteLastMouseButton(Engine& e, int32_t, int64_t, uint8_t, int64_t value) {
  e.shell->input.last_mouse_button = static_cast<int32_t>(value);
  return 0;
}

constexpr SystemVariableRow kInputRows[] = {
    IntVariables(sv::kLastKeyCode, sv::kLastKeyCode, ReadLastKeyCode, WriteLastKeyCode),
    IntVariables(sv::kLastMouseButton, sv::kLastMouseButton, ReadLastMouseButton, WriteLastMouseButton),
    // Counters.
    IntVariables(sv::kKeyCounter, sv::kKeyCounter, ReadCounter<KeyByIndex>, WriteCounter<KeyByIndex>),
    IntVariables(sv::kFirstSlotCounter, sv::kLastSlotCounter, ReadCounter<KeyBySlot<sv::kFirstSlotCounter>>,
                 WriteCounter<KeyBySlot<sv::kFirstSlotCounter>>),
    IntVariables(sv::kFirstPadDirectionCounter, sv::kLastPadDirectionCounter,
                 ReadCounter<PadDirection<sv::kFirstPadDirectionCounter>>,
                 WriteCounter<PadDirection<sv::kFirstPadDirectionCounter>>),
    IntVariables(sv::kPadButtonCounter, sv::kPadButtonCounter, ReadCounter<PadButton>, WriteCounter<PadButton>),
    // Press counts.
    IntVariables(sv::kFirstSlotPressCount, sv::kLastSlotPressCount, ReadPressCount<KeyBySlot<sv::kFirstSlotPressCount>>,
                 WritePressCount<KeyBySlot<sv::kFirstSlotPressCount>>),
    IntVariables(sv::kFirstPadDirectionPressCount, sv::kLastPadDirectionPressCount,
                 ReadPressCount<PadDirection<sv::kFirstPadDirectionPressCount>>,
                 WritePressCount<PadDirection<sv::kFirstPadDirectionPressCount>>),
    IntVariables(sv::kPadButtonPressCount, sv::kPadButtonPressCount, ReadPressCount<PadButton>,
                 WritePressCount<PadButton>),
    // Key indices.
    IntVariables(sv::kFirstSlotKeyIndex, sv::kLastSlotKeyIndex, ReadKeyIndex<KeyBySlot<sv::kFirstSlotKeyIndex>>),
    IntVariables(sv::kFirstPadDirectionKeyIndex, sv::kLastPadDirectionKeyIndex,
                 ReadKeyIndex<PadDirection<sv::kFirstPadDirectionKeyIndex>>),
    IntVariables(sv::kPadButtonKeyIndex, sv::kPadButtonKeyIndex, ReadKeyIndex<PadButton>),
};

}  // namespace

std::span<const SystemVariableRow> InputVariableRows() { return kInputRows; }

}  // namespace qv
