/*
 * Feeds two row groups into one table; the window rows are tried even when input rows were
 * refused.
 */
#include "shell/shell_variables.h"

#include "shell/input_variables.h"
#include "shell/window_variables.h"

namespace qv {

bool InstallShellSystemVariables(SystemVariableTable& table) {
  const bool input = AddSystemVariableRows(table, InputVariableRows());
  const bool windows = AddSystemVariableRows(table, WindowVariableRows());
  return input && windows;
}

}  // namespace qv
