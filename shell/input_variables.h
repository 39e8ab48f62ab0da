// The input system variables: the counter, press count and key index of
// every key (by key index, by the command table's key slot, as a pad
// direction or a pad button), the last key code and the last mouse button.
#pragma once

#include <cstdint>
#include <span>

#include "script/system_variable_table.h"

namespace qv {

struct Engine;

std::span<const SystemVariableRow> InputVariableRows();

// Sets a key's counter: an idle key takes only a negative value (else 0),
// a held key only a positive one (else 0). Keys outside the input state
// are ignored.
void SetKeyCounter(Engine& engine, int64_t key, int64_t value);

}  // namespace qv
