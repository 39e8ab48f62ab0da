#include "platform/platform.h"

#include <cstdlib>

#include "platform/null/null_platform.h"

namespace qv::platform {

namespace {

std::string EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

}  // namespace

PlatformOptions PlatformOptions::FromEnvironment() {
  PlatformOptions options;
  // Headless unless asked otherwise, until the SDL back end is the default.
  const std::string backend = EnvironmentValue("QV_PLATFORM");
  if (backend.empty() || backend == "null") {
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
  // A count that is not a plain number leaves the run unlimited.
  const std::string frames = EnvironmentValue("QV_FRAMES");
  char* end = nullptr;
  const unsigned long long limit = std::strtoull(frames.c_str(), &end, 10);
  if (!frames.empty() && end != nullptr && *end == '\0' && frames[0] != '-') options.frame_limit = limit;
  return options;
}

std::unique_ptr<Platform> CreatePlatform(const PlatformOptions& options) {
  if (options.backend != Backend::kNull) return nullptr;  // the SDL back end is not in this build yet
  auto platform = std::make_unique<Platform>();
  platform->backend = Backend::kNull;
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
  return platform;
}

}  // namespace qv::platform
