// The script runtime's state in the engine context: the variable store and
// the table of system variables, the expression evaluator's fixed storage,
// the command table with its handlers, the arguments of the running
// instruction, the loaded script files, the interpreter and the pause, the
// message text.
#pragma once

#include "platform/clock.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/compiler_bridge.h"
#include "script/declare_commands.h"
#include "script/evaluator.h"
#include "script/interpreter.h"
#include "script/pause.h"
#include "script/project_tables.h"
#include "script/save_data.h"
#include "script/script_files.h"
#include "script/system_variable_table.h"
#include "script/text_style.h"
#include "script/variables.h"

namespace qv {

struct Engine;

struct ScriptState {
  VariableTable variables;
  // Filled at start-up: the runtime's own rows, then those of the
  // subsystems above it.
  SystemVariableTable system_variables;
  EvaluatorState evaluator;
  CommandTable commands;
  CommandHandlerTable handlers{};
  // Set by the top layer: fills `handlers` with every command family.
  CommandFamilyInstaller install_command_families = nullptr;
  CommandArgs args;
  // The local time at start-up, which system variable 0 also reports.
  platform::LocalTime start_time{};
  ScriptFileTable files;
  InterpreterState interpreter;
  PauseState pause;
  SaveDataState saves;
  DeclareCommandsState declare;
  // The message text and the style scripts query.
  TextStyle text_style;
  // The compiled project tables, loaded once at start-up.
  ProjectTables project;
  // The development-mode hand-over's time limits (tests shorten them).
  CompilerWaits compiler_waits;
};

// Makes the engine's script-runtime group (when it has none).
void AttachScriptState(Engine& engine);

}  // namespace qv
