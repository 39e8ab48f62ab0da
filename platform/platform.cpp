#include "platform/platform.h"

#include <cstdlib>

#include "platform/null/null_platform.h"
#include "platform/null/null_windows.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/threaded_windows.h"

namespace qv::platform {

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

PlatformOptions PlatformOptions::FromEnvironment() {
  PlatformOptions options;
  const std::string backend = EnvironmentValue("QV_PLATFORM");
  if (backend.empty()) {
    const bool has_display = !EnvironmentValue("DISPLAY").empty() || !EnvironmentValue("WAYLAND_DISPLAY").empty();
    options.backend = has_display ? Backend::kSdl : Backend::kNull;
    options.null_when_sdl_fails = has_display;
  } else if (backend == "null") {
    options.backend = Backend::kNull;
  } else if (backend == "sdl") {
    options.backend = Backend::kSdl;
  } else {
    options.backend = Backend::kUnknown;
  }
  options.virtual_clock = EnvironmentValue("QV_CLOCK") == "virtual";
  options.answers = EnvironmentValue("QV_ANSWERS");
  options.transcript_path = EnvironmentValue("QV_TRANSCRIPT");
  options.lock_folder = EnvironmentValue("QV_LOCK_DIR");
  options.dump_frame_path = EnvironmentValue("QV_DUMP_FRAME");
  // A count that is not a plain number leaves the run unlimited.
  const std::string frames = EnvironmentValue("QV_FRAMES");
  char* end = nullptr;
  const unsigned long long limit = std::strtoull(frames.c_str(), &end, 10);
  if (!frames.empty() && end != nullptr && *end == '\0' && frames[0] != '-') options.frame_limit = limit;
  return options;
}

std::unique_ptr<Platform> CreatePlatform(const PlatformOptions& options, std::string* error) {
  if (options.backend == Backend::kUnknown) {
    if (error != nullptr) *error = "QV_PLATFORM names no back end of this build (null, sdl)";
    return nullptr;
  }
  auto platform = std::make_unique<Platform>();
  platform->main_thread = std::make_shared<MainThreadCalls>();
  if (options.backend == Backend::kSdl) {
    std::string sdl_error;
    platform->host_session = StartSdlVideo(&sdl_error);
    if (!platform->host_session && !options.null_when_sdl_fails) {
      if (error != nullptr) *error = sdl_error;
      return nullptr;
    }
  }
  platform->backend = platform->host_session ? Backend::kSdl : Backend::kNull;
  platform->dump_frame_path = options.dump_frame_path;
  platform->transcript = std::make_shared<Transcript>(options.transcript_path);
  platform->clock = options.virtual_clock ? CreateVirtualClock() : CreateRealClock();
  platform->display = CreateNullDisplay();
  platform->dialogs = CreateNullDialogs(platform->transcript, std::make_shared<AnswerQueue>(options.answers));
  platform->processes = CreateNullProcesses(platform->transcript);
  platform->shared_memory = CreateInProcessSharedMemory();
  platform->locks = std::make_unique<InstanceLocks>(
      options.lock_folder.empty() ? InstanceLocks::DefaultFolder() : options.lock_folder);
  platform->files = std::make_unique<FileSystem>(".");
  platform->messages = CreateNullMessageQueue(options.frame_limit);
  if (platform->backend == Backend::kSdl) {
    platform->display = CreateSdlDisplay(platform->main_thread);
    platform->dialogs = CreateSdlDialogs(platform->main_thread);
    platform->windows = CreateMainThreadWindows(CreateSdlWindows(*platform->messages), platform->main_thread);
  } else {
    auto windows = std::make_unique<NullWindows>(*platform->messages);
    platform->null_windows = windows.get();
    platform->windows = CreateMainThreadWindows(std::move(windows), platform->main_thread);
  }
  return platform;
}

}  // namespace qv::platform
