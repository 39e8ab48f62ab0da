// The engine executable. Runs the game whose data lies in the program folder
// (the executable's folder, or QV_GAME_DIR).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "core/engine.h"
#include "engine/main_loop.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "platform/stop_signals.h"

int main(int argc, char** argv) {
  using namespace qv;

  // A write past the file-size limit fails with EFBIG, which a save reports
  // (message 102140), instead of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);

  std::string platform_error;
  auto platform = platform::CreatePlatform(platform::PlatformOptions::FromEnvironment(), &platform_error);
  if (!platform) {
    std::fprintf(stderr, "qvengine: %s\n", platform_error.c_str());
    return 1;
  }

  Engine engine(*platform);
  const HostProgramLocation location = HostProgramLocationFromEnvironment();
  if (!InitProgramPaths(engine.core.paths, location, *platform->files)) {
    std::fprintf(stderr, "qvengine: the program folder cannot be named: every drive letter is taken\n");
    return 1;
  }
  // Relative paths of the engine start in the program folder.
  platform->files->SetCurrentFolder(engine.core.paths.host_program_folder);

  StartupOptions options;
  options.arguments = std::span<const char* const>(argv, static_cast<size_t>(argc));
  options.host_executable = location.executable_path;
  if (const char* key = std::getenv("QV_SCRIPT_KEY"); key != nullptr && *key != '\0') {
    if (!ParseScriptFileKey(key, options.script_key)) {
      std::fprintf(stderr, "qvengine: QV_SCRIPT_KEY must be 8 hexadecimal digits\n");
      return 1;
    }
  }
  platform::InstallStopSignalHandlers();
  return RunEngineProgram(engine, options);
}
