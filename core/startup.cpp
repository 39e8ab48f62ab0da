#include "core/startup.h"

#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"

namespace qv {

int InitEngine(Engine& engine, const StartupOptions& options) {
  CoreState& core = engine.core;

  // 1. The command line for the script.
  CopyCommandLine(core.command_line, options.arguments);

  // 2. The settings files and the save folder.
  LoadEngineSettings(engine);
  LoadSaveFolderSetting(engine);

  // 3. The system; systems older than the engine supports are refused.
  ProbeSystem(engine);
  if (IsUnsupportedOsCode(core.system.os_code)) {
    ShowMessageText(engine, BuiltinText("エラー"), BuiltinText("Windows95/NT3.5/NT4 では起動できません。"));
    return -1;
  }

  // 4. The companion libraries. Saves are compressed in the snappy format,
  // so the engine cannot run without it.
  BindCompanionLibraries(engine, options.library_loader);
  if (!core.companions.snappy_loaded) return -1;

  return 0;
}

}  // namespace qv
