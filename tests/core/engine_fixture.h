// A fresh engine on the headless platform, with its program folder in a
// temporary folder, for the tests of the engine core.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "core/engine.h"
#include "platform/null/null_platform.h"
#include "platform/platform.h"
#include "tests/support/temp_folder.h"

namespace qv::test {

// The state groups of the layers above the core that a test asks for
// (AttachScriptState, AttachCgState, AttachShellState): the core's own
// tests make an engine without them.
using AttachLayerState = void (*)(Engine& engine);

class EngineFixture {
 public:
  // `adjust`, when given, changes the headless platform's options (its
  // monitors, say) before the platform is made.
  explicit EngineFixture(std::initializer_list<AttachLayerState> layers = {},
                         const std::function<void(platform::PlatformOptions&)>& adjust = {}) {
    platform::PlatformOptions options;
    options.backend = platform::Backend::kNull;
    options.virtual_clock = true;
    options.lock_folder = root.Join("locks");
    if (adjust) adjust(options);
    platform_ = platform::CreateNullPlatform(options, &null_windows_);
    engine_ = std::make_unique<Engine>(*platform_);
    location.executable_path = root.Join("Game Folder/Game");
    location.app_data_folder = root.Join("home/.local/share");
    location.documents_folder = root.Join("home/Documents");
    root.WriteFile("Game Folder/Game", "");
    ApplyLocation();
    for (AttachLayerState attach : layers) attach(*engine_);
  }

  // Sets the program paths and the current folder from `location`.
  bool ApplyLocation() {
    if (!InitProgramPaths(engine_->core.paths, location, *platform_->files)) return false;
    platform_->files->SetCurrentFolder(engine_->core.paths.host_program_folder);
    return true;
  }

  Engine& engine() { return *engine_; }
  platform::Platform& platform() { return *platform_; }
  // The headless windows behind platform().windows.
  platform::NullWindows* null_windows() { return null_windows_; }
  // The transcript lines the headless dialogs wrote.
  std::vector<std::string> transcript() const { return platform_->transcript->Lines(); }

  TempFolder root;
  HostProgramLocation location;

 private:
  std::unique_ptr<platform::Platform> platform_;
  platform::NullWindows* null_windows_ = nullptr;
  std::unique_ptr<Engine> engine_;
};

}  // namespace qv::test
