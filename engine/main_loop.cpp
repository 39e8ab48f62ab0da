#include "engine/main_loop.h"

#include <string>

#include "base/text_encoding.h"
#include "core/appended_data.h"
#include "core/error_output.h"
#include "core/message_box.h"
#include "core/engine.h"
#include "engine/frame_loop.h"
#include "engine/screensaver_mode.h"
#include "core/message_pump.h"
#include "shell/input_poll.h"

namespace qv {
namespace {

// The lock files cannot be made at all: without them a second copy could
// not be kept out, so the run ends with a message and a failure status.
int ReportUnusableLockFolder(Engine& engine) {
  const std::string& folder = engine.platform.locks->folder();
  ShowMessageF(engine, BuiltinText("エラー"), BuiltinText("ロックファイルのフォルダ\n[%s]\nを使用できません。"),
               Utf8ToCp932(folder).value_or(folder));
  return ReportStartupFailure(engine);
}

// A game appended to the executable: 1 found, 0 none, -1 the program must
// end (reported). Without a host path of the executable nothing is looked
// for. The executable may lie outside the program folder (QV_GAME_DIR) in
// a folder without a CP932 form: that folder gets a drive letter too.
int DetectGameInExecutable(Engine& engine, const std::string& host_executable) {
  if (host_executable.empty()) return 0;
  platform::FileSystem& files = *engine.platform.files;
  std::optional<std::string> program_file = files.EnginePathOf(host_executable);
  if (!program_file) {
    const size_t slash = host_executable.rfind('/');
    const std::optional<std::string> folder =
        slash == std::string::npos ? std::nullopt : files.NameHostFolder(host_executable.substr(0, slash));
    const std::optional<std::string> name = platform::FileSystem::ToEnginePath(host_executable.substr(slash + 1));
    if (!folder || !name) return 0;
    program_file = *folder + "\\" + *name;
  }
  return DetectAppendedData(engine, *program_file);
}

}  // namespace

void RunMainLoop(Engine& engine) {
  RunFlags& flags = engine.run.flags;
  // What the host has to say before the first frame (the first frame's
  // scripted events among it).
  engine.platform.windows->PumpEvents();
  DrainMessages(engine);
  while (flags.running.load()) {
    HonourStopSignal(engine);
    if (flags.quit.load()) {
      engine.platform.clock->Sleep(1);
    } else {
      if (engine.shell) PollInput(engine);
      if (flags.game_thread_mode.load()) {
        engine.platform.clock->Sleep(1);
      } else if (RunFrame(engine)) {
        RequestClose(engine);
      }
    }
    // The host's events become messages, and calls queued by other threads
    // are served.
    engine.platform.windows->PumpEvents();
    DrainMessages(engine);
  }
}

int RunEngineProgram(Engine& engine, const StartupOptions& options) {
  StartupState& startup = engine.run.startup;
  platform::InstanceLocks& locks = *engine.platform.locks;

  // Copies start one at a time; a copy of the same executable that runs
  // already keeps the field.
  startup.startup_lock = locks.TryAcquire(kStartupLockName);
  if (!startup.startup_lock) return locks.FolderUsable() ? 0 : ReportUnusableLockFolder(engine);
  startup.instance_lock = locks.TryAcquire(engine.core.paths.instance_name);
  if (!startup.instance_lock) {
    ReleaseInstanceMutexes(engine);
    return 0;
  }
  startup.startup_lock.reset();

  // A damaged game in the executable has been reported: nothing can run.
  if (DetectGameInExecutable(engine, options.host_executable) < 0) {
    ReleaseInstanceMutexes(engine);
    return ReportStartupFailure(engine);
  }
  if (RunScreensaverMode(engine, options.arguments)) {
    ReleaseInstanceMutexes(engine);
    return kExitNormal;
  }

  const bool started = InitEngine(engine, options) == 0;
  if (started) RunMainLoop(engine);
  // Whatever ended the run, the threads must see it before shutdown waits
  // for them.
  engine.run.flags.quit.store(true);
  ShutdownEngine(engine);
  ReleaseInstanceMutexes(engine);

  if (engine.run.flags.restart.load() && !options.host_executable.empty()) {
    // The executable as the host names it: the engine's own form of the
    // path is lower-cased, which a case-sensitive file system does not find.
    const std::string argv[] = {options.host_executable};
    engine.platform.processes->LaunchProgram(argv);
  }
  if (!started) return engine.run.startup.ended_by_switch ? kExitNormal : ReportStartupFailure(engine);
  if (engine.core.errors.run_failed) return kExitRunFailed;
  return static_cast<int>(engine.frame.exit_code);
}

}  // namespace qv
