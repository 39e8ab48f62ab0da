/*
 * Creates the script state once, with its own deleter, and prepares its text style.
 */
#include "script/script_state.h"

#include "core/engine.h"

namespace qv {

void AttachScriptState(Engine& engine) {
  if (engine.script) return;
  engine.script = UpperLayerState<ScriptState>(new ScriptState, [](ScriptState* state) { delete state; });
  AllocTextStyle(engine.script->text_style);
}

}  // namespace qv
