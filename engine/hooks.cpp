/*
 * Connects lower layers to the code above them; the command installer and the canvas composition
 * are stored for later calls, not run.
 */
#include "engine/hooks.h"

#include "cg/cg_save_codec.h"
#include "core/engine.h"
#include "engine/command_families.h"
#include "engine/window_messages.h"
#include "render/compositor.h"

namespace qv {

void InstallEngineHooks(Engine& engine) {
  InstallWindowMessageHandlers(engine.core.window_procedure);
  engine.script.install_command_families = InstallEveryCommandFamily;
  InstallCgSaveCodec(engine.script.saves.codecs);
  engine.cg.compose_canvas = ComposeWholeCanvas;
}

}  // namespace qv
