/*
 * Creates the engine's shell state once and pairs it with its own deleter.
 */
#include "shell/shell_state.h"

#include "core/engine.h"

namespace qv {

void AttachShellState(Engine& engine) {
  if (engine.shell) return;
  engine.shell = UpperLayerState<ShellState>(new ShellState, [](ShellState* state) { delete state; });
}

}  // namespace qv
