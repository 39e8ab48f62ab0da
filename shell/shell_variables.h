// The shell's system variables (input and windows), added to the script
// runtime's table at start-up.
#pragma once

#include "script/system_variable_table.h"

namespace qv {

// Adds the input and window rows; false when the table refused any of them
// (a number another row already has).
bool InstallShellSystemVariables(SystemVariableTable& table);

}  // namespace qv
