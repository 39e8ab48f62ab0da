/*
 * Reads the run's settings from environment variables into a PlatformOptions, then builds from
 * them the services that do not depend on the back end. FromEnvironment only records which back
 * end was chosen; CreateCommonServices does not look at that choice and leaves the display,
 * dialogs, windows and input null for its caller to fill.
 */
#include "platform/platform.h"

#include <cstdlib>


namespace qv::platform {

namespace {

// An unset variable and one set to nothing both come back empty, so callers cannot tell them
// apart.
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
    // Only a guessed SDL may fall back to headless; with QV_PLATFORM=sdl the flag stays false.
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
  options.monitors = EnvironmentValue("QV_MONITORS");
  options.dump_frames_folder = EnvironmentValue("QV_DUMP_FRAMES");
  options.events_path = EnvironmentValue("QV_EVENTS");
  options.dump_audio_path = EnvironmentValue("QV_DUMP_AUDIO");
  options.preview_window = EnvironmentValue("QV_PREVIEW_WINDOW");
  // A count that is not a plain number leaves the run unlimited.
  const std::string frames = EnvironmentValue("QV_FRAMES");
  char* end = nullptr;
  const unsigned long long limit = std::strtoull(frames.c_str(), &end, 10);
  // strtoull stops at the first character it cannot use, so "12x" fails the end test. It also
  // accepts a minus sign and would wrap "-1" to the largest value, hence the look at the first
  // character.
  if (!frames.empty() && end != nullptr && *end == '\0' && frames[0] != '-') options.frame_limit = limit;
  return options;
}

std::unique_ptr<Platform> CreateCommonServices(const PlatformOptions& options) {
  auto platform = std::make_unique<Platform>();
  platform->main_thread = std::make_shared<MainThreadCalls>();
  platform->dump_frame_path = options.dump_frame_path;
  platform->dump_frames_folder = options.dump_frames_folder;
  platform->transcript = std::make_shared<Transcript>(options.transcript_path);
  platform->clock = options.virtual_clock ? CreateVirtualClock() : CreateRealClock();
  platform->files = std::make_unique<FileSystem>(".");
  platform->shared_memory = CreatePosixSharedMemory();
  platform->locks = std::make_unique<InstanceLocks>(
      options.lock_folder.empty() ? InstanceLocks::DefaultFolder() : options.lock_folder);
  platform->messages = CreateNullMessageQueue(options.frame_limit);
  return platform;
}

}  // namespace qv::platform
