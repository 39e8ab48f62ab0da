#include "engine/layers.h"

#include "cg/cg_record.h"
#include "cg/cg_save_codec.h"
#include "core/engine.h"
#include "engine/command_families.h"
#include "engine/window_messages.h"
#include "media/media_state.h"
#include "render/compositor.h"
#include "script/script_state.h"
#include "script/system_variables.h"
#include "shell/shell_state.h"
#include "shell/shell_variables.h"

namespace qv {

void InstallEngineLayers(Engine& engine) {
  AttachScriptState(engine);
  AttachCgState(engine);
  AttachShellState(engine);
  AttachMediaState(engine);
  // The installer of the command families marks the tables as filled.
  if (engine.script->install_command_families != nullptr) return;
  InstallWindowMessageHandlers(engine.core.window_procedure);
  engine.script->install_command_families = InstallEveryCommandFamily;
  InstallCgSaveCodec(engine.script->saves.codecs);
  engine.cg->compose_canvas = ComposeWholeCanvas;
  // The system variables: the script runtime's rows, then the shell's
  // input and window rows. The rows are fixed in the program: a refusal is
  // a fault the tests catch.
  InstallScriptSystemVariables(engine.script->system_variables);
  InstallShellSystemVariables(engine.script->system_variables);
}

}  // namespace qv
