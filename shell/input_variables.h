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

}  // namespace qv
