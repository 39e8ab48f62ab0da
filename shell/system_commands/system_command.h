// Command 116, SYSTEM: some fifty unrelated system services chosen by a
// sub-command number (keyword 0). Answers go to the variable element of the
// `output` keyword; `p1`-`p4` and `s1`, `s2` are read from the variable
// elements their expressions name.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "script/command_table.h"
#include "script/evaluator.h"

namespace qv {

struct Engine;

// The longest s1 or s2 a sub-command sees (its buffer holds 1024 bytes).
inline constexpr size_t kSystemTextBytes = 1023;

// One call of command 116 with its arguments read.
struct SystemCall {
  int64_t number = 0;
  bool has_output = false;
  LastVariableRef output;
  std::array<int64_t, 4> p{};
  std::string s1;
  std::string s2;
};

using SubCommandHandler = int (*)(Engine& engine, SystemCall& call);

struct SubCommand {
  int64_t number;
  SubCommandHandler handler;
};

// Every sub-command, sorted by number.
std::span<const SubCommand> SubCommandTable();
// The handler of a sub-command, nullptr for a number that has none (the
// whole 64-bit value is compared).
SubCommandHandler FindSubCommand(int64_t number);

[[nodiscard]] int CmdSystem(Engine& engine);
void InstallSystemCommands(CommandHandlerTable& handlers);

// Answers into the output element: a number (integer or real element), or a
// text. Nothing is written without an output keyword or outside its variable.
void WriteNumberOutput(Engine& engine, const SystemCall& call, int64_t value);
void WriteTextOutput(Engine& engine, const SystemCall& call, std::string_view text);

}  // namespace qv
