// The platform seam: the services the engine asks of the operating system,
// one small interface each, gathered in one bundle. Two back ends provide
// them: `null` (headless: no display or sound device, dialogs answered from
// a script, everything recorded in the transcript) and `sdl` (real windows,
// sound and input through SDL2).
#pragma once

#include <memory>
#include <string>

#include "platform/answers.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/instance_locks.h"
#include "platform/messages.h"
#include "platform/processes.h"
#include "platform/shared_memory.h"
#include "platform/transcript.h"

namespace qv::platform {

// kUnknown: QV_PLATFORM named a back end that does not exist.
enum class Backend : unsigned char { kNull, kSdl, kUnknown };

struct PlatformOptions {
  Backend backend = Backend::kNull;
  bool virtual_clock = false;   // QV_CLOCK=virtual
  std::string answers;          // QV_ANSWERS
  std::string transcript_path;  // QV_TRANSCRIPT; empty keeps lines in memory
  std::string lock_folder;      // QV_LOCK_DIR; empty: InstanceLocks::DefaultFolder()
  uint64_t frame_limit = 0;     // QV_FRAMES; 0 runs until closed

  // Reads QV_PLATFORM, QV_CLOCK, QV_ANSWERS, QV_TRANSCRIPT, QV_LOCK_DIR and
  // QV_FRAMES.
  static PlatformOptions FromEnvironment();
};

struct Platform {
  Backend backend = Backend::kNull;
  std::shared_ptr<Transcript> transcript;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Display> display;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<Processes> processes;
  std::unique_ptr<SharedMemory> shared_memory;
  std::unique_ptr<InstanceLocks> locks;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<MessageQueue> messages;
};

// nullptr when the back end asked for is not available in this build.
std::unique_ptr<Platform> CreatePlatform(const PlatformOptions& options);

}  // namespace qv::platform
