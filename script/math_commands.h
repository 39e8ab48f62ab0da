// The mathematics command (60) and the projection command (61). Both work
// on the arguments already fetched into the engine's `CommandArgs` and
// write their results through the element writers.
#pragma once

#include <cstdint>
#include <string_view>

#include "script/command_table.h"

namespace qv {

struct Engine;

// The command handlers, and their places in the handler table.
[[nodiscard]] int CmdMath(Engine& engine);
[[nodiscard]] int CmdProject(Engine& engine);
void InstallMathCommands(CommandHandlerTable& handlers);

// Command 60 after its arguments were fetched: the first function keyword
// present chooses the function, whose result goes into the element keyword
// 0 named. Returns kNextInstruction.
[[nodiscard]] int RunMathCommand(Engine& engine);

// Command 61 after its arguments were fetched: from the integer array of
// keyword 0 and the real array of keyword 1, the position and sizes go
// into the real array's elements 31 to 34. Returns kNextInstruction.
[[nodiscard]] int RunProjectCommand(Engine& engine);

// The value of an integer expression written as text: digits, + - * / %
// and brackets, evaluated in 64-bit integers with wrap-around; a divisor
// of 0 leaves the left value; anything it cannot read counts as 0.
int64_t EvalIntExpressionText(std::string_view text);

}  // namespace qv
