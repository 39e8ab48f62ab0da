// System variables: numbers below 1000, declared like the game's own
// variables, whose values are computed from engine state when they are
// read. Reads and writes go through the rows of the script state's table
// (system_variable_table.h), whose numbers system_variable_numbers.h names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "script/system_variable_table.h"

namespace qv {

struct Engine;

// Adds the script runtime's own rows: the clock and system facts, the
// command line, loops, calls and task parameters, the indirect variables,
// the folders, the message text and the running task. False when the table
// refused any of them (a number another row already has). The input and
// window variables are the shell's rows.
bool InstallScriptSystemVariables(SystemVariableTable& table);

// The value of a system variable element; a number without a row, or
// whose row does not read that type, gives 0, 0.0 or an empty text.
int64_t GetSystemInt(Engine& engine, int32_t number, int64_t element);
double GetSystemReal(Engine& engine, int32_t number, int64_t element);
std::string GetSystemString(Engine& engine, int32_t number, int64_t element);

// The effect of assigning to a system variable, with the assignment's
// operator where the variable applies one: 0, or -1 after a report (101150
// for a variable that cannot be written, 108230 for an indirect target of
// the wrong type). Real variables without a write ignore assignments.
int AssignSystemInt(Engine& engine, int32_t number, int64_t element, uint8_t op, int64_t value);
int AssignSystemReal(Engine& engine, int32_t number, int64_t element, uint8_t op, double value);
int AssignSystemString(Engine& engine, int32_t number, int64_t element, std::string_view text);

}  // namespace qv
