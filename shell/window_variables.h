// The window system variables: the requests the windows leave for the
// script (maximise, minimise, close, caption double-click, the last menu
// command), the cursor position in each window, and the files dropped on
// a window.
#pragma once

#include <span>

#include "script/system_variable_table.h"

namespace qv {

std::span<const SystemVariableRow> WindowVariableRows();

}  // namespace qv
