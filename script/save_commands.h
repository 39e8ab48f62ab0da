// The save commands: SAVE (86) collects a record and writes the pending
// records into a save file or a memory slot, LOAD (54) reads one back,
// command 87 drops the pending records and command 88 does nothing. A save
// file is always written whole beside the old one and renamed over it, so a
// failed write leaves the saves already in the file intact.
#pragma once

#include "script/command_table.h"
#include "script/script_state.h"

namespace qv {

struct Engine;

[[nodiscard]] int CmdSaveData(Engine& engine);
// What SAVE and LOAD do once their arguments are in `engine.script->args`.
[[nodiscard]] int SaveDataWithArgs(Engine& engine);
[[nodiscard]] int LoadDataWithArgs(Engine& engine);
[[nodiscard]] int CmdLoadData(Engine& engine);
[[nodiscard]] int CmdDropPendingSaves(Engine& engine);
[[nodiscard]] int CmdSaveNoOp(Engine& engine);

// Puts the four handlers into their slots.
void InstallSaveCommands(CommandHandlerTable& handlers);

}  // namespace qv
