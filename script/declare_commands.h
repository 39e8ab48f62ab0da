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

// The text the message commands build up: its bytes and one class byte per
// character ('1' one byte, '2' double byte), each zero-terminated.
inline constexpr size_t kMessageTextBytes = 8192;
struct MessageText {
  std::array<char, kMessageTextBytes> text{};
  size_t length = 0;
  std::array<char, kMessageTextBytes> classes{};
  size_t class_length = 0;
};

inline constexpr size_t kCommandSwitchCount = 128;

struct DeclareCommandsState {
  // One switch per command number, all on at start; only command 1 reads
  // its switch (whether a missing image is an error).
  std::array<uint8_t, kCommandSwitchCount> command_switches = [] {
    std::array<uint8_t, kCommandSwitchCount> on{};
    on.fill(1);
    return on;
  }();
  MessageText message;
};

int CmdDeclareInt(Engine& engine);
int CmdDeclareReal(Engine& engine);
int CmdDeclareString(Engine& engine);
int CmdAssign(Engine& engine);
int CmdAppendText(Engine& engine);
int CmdAppendValueText(Engine& engine);
int CmdEnd(Engine& engine);
int CmdCommandSwitches(Engine& engine);
int CmdFrameRate(Engine& engine);
int CmdLabelExists(Engine& engine);
int CmdVariableInfo(Engine& engine);

void InstallDeclareCommands(CommandHandlerTable& handlers);

}  // namespace qv
