// The commands that give scripts their data: declarations of integer, real
// and string variables (50, 25, 92), assignment with its compound operators
// and the system-variable effects (53), appending to the message text (108,
// 112), the end of the run (13), the per-command switches (14), the frame
// rate (28), the label test (52), the variable queries (103) and the
// commands that do nothing (15, 51, 99, 101).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "script/command_table.h"

namespace qv {

struct Engine;

inline constexpr size_t kCommandSwitchCount = 128;

struct DeclareCommandsState {
  // One switch per command number, all on at start; only command 1 reads
  // its switch (whether a missing image is an error).
  std::array<uint8_t, kCommandSwitchCount> command_switches = [] {
    std::array<uint8_t, kCommandSwitchCount> on{};
    on.fill(1);
    return on;
  }();
};

[[nodiscard]] int CmdDeclareInt(Engine& engine);
[[nodiscard]] int CmdDeclareReal(Engine& engine);
[[nodiscard]] int CmdDeclareString(Engine& engine);
[[nodiscard]] int CmdAssign(Engine& engine);
[[nodiscard]] int CmdAppendText(Engine& engine);
[[nodiscard]] int CmdAppendValueText(Engine& engine);
[[nodiscard]] int CmdEnd(Engine& engine);
[[nodiscard]] int CmdCommandSwitches(Engine& engine);
[[nodiscard]] int CmdFrameRate(Engine& engine);
[[nodiscard]] int CmdLabelExists(Engine& engine);
[[nodiscard]] int CmdVariableInfo(Engine& engine);

void InstallDeclareCommands(CommandHandlerTable& handlers);

}  // namespace qv
