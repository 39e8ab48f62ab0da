#include "core/startup.h"

#include "base/sjis.h"
#include "base/text_encoding.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/messages.h"
#include "core/object_roots.h"

namespace qv {
namespace {

constexpr MessageNumber kLibraryNotices = 100000;

// The switches of the first argument, compared without regard to case.
// Both end the start-up: "/qvcfg" starts the settings program, "/info"
// shows the notices of the outside libraries. False when neither was given.
bool HandleCommandLineSwitch(Engine& engine) {
  const std::string& first = engine.core.command_line.texts[1];
  if (SjisEqualsIgnoreCase(first, "/qvcfg")) {
    // The settings program lies in the program folder, the current folder.
    engine.platform.processes->Launch(BuiltinText("\"エンジン設定.exe\" /qvcfg"));
    return true;
  }
  if (SjisEqualsIgnoreCase(first, "/info")) {
    engine.core.errors.dialog_title = std::string(kLicenseDialogTitle);
    ShowError(engine, kLibraryNotices, StopRun::kYes);
    return true;
  }
  return false;
}

}  // namespace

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

  // 4. The switches that start something else instead of the game.
  if (HandleCommandLineSwitch(engine)) return -1;

  // 5. The companion libraries. Saves are compressed in the snappy format,
  // so the engine cannot run without it.
  BindCompanionLibraries(engine, options.library_loader);
  if (!core.companions.snappy_loaded) return -1;

  // 6. The four named object trees with their first nodes.
  if (!CreateRootObjects(engine)) return -1;

  return 0;
}

}  // namespace qv
