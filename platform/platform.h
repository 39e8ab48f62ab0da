// The platform seam: the services the engine asks of the operating system,
// one small interface each, gathered in one bundle. Two back ends provide
// them: `null` (headless: no display or sound device, dialogs answered from
// a script, everything recorded in the transcript) and `sdl` (real windows,
// sound and input through SDL2).
#pragma once

#include <memory>
#include <string>

#include "platform/answers.h"
#include "platform/audio.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/display.h"
#include "platform/edit_controls.h"
#include "platform/file_system.h"
#include "platform/input.h"
#include "platform/instance_locks.h"
#include "platform/main_thread_calls.h"
#include "platform/menus.h"
#include "platform/messages.h"
#include "platform/monitors.h"
#include "platform/processes.h"
#include "platform/screensaver_preview.h"
#include "platform/shared_memory.h"
#include "platform/transcript.h"
#include "platform/windows.h"

namespace qv::platform {

// kUnknown: QV_PLATFORM named a back end that does not exist.
enum class Backend : unsigned char { kNull, kSdl, kUnknown };

struct PlatformOptions {
  Backend backend = Backend::kNull;
  // The back end was chosen because a display is there: when SDL cannot
  // open it after all, the run is headless instead of failing.
  bool null_when_sdl_fails = false;
  bool virtual_clock = false;   // QV_CLOCK=virtual
  std::string answers;          // QV_ANSWERS
  std::string transcript_path;  // QV_TRANSCRIPT; empty keeps lines in memory
  std::string lock_folder;      // QV_LOCK_DIR; empty: InstanceLocks::DefaultFolder()
  uint64_t frame_limit = 0;     // QV_FRAMES; 0 runs until closed
  std::string dump_frame_path;  // QV_DUMP_FRAME; empty writes no frame
  std::string monitors;            // QV_MONITORS; empty: one 1920 x 1080 monitor (headless only)
  std::string dump_frames_folder;  // QV_DUMP_FRAMES; empty writes no frames
  std::string events_path;         // QV_EVENTS: the headless user's events; empty none
  std::string dump_audio_path;     // QV_DUMP_AUDIO: the headless sound device's WAV file; empty none
  std::string preview_window;      // QV_PREVIEW_WINDOW: the headless host's foreign window; empty none

  // Reads QV_PLATFORM, QV_CLOCK, QV_ANSWERS, QV_TRANSCRIPT, QV_LOCK_DIR,
  // QV_FRAMES, QV_DUMP_FRAME, QV_MONITORS, QV_DUMP_FRAMES, QV_EVENTS,
  // QV_DUMP_AUDIO and QV_PREVIEW_WINDOW.
  // Without QV_PLATFORM the back end is `sdl`
  // when DISPLAY or WAYLAND_DISPLAY names a display (headless when SDL
  // cannot open it), else `null`.
  static PlatformOptions FromEnvironment();
};

struct Platform {
  // Keeps the host library (SDL) running; first, so that it ends last.
  std::shared_ptr<void> host_session;
  Backend backend = Backend::kNull;
  // The calls other threads make to windows, dialogs and the desktop,
  // served on the main thread by windows->PumpEvents().
  std::shared_ptr<MainThreadCalls> main_thread;
  std::shared_ptr<Transcript> transcript;
  std::unique_ptr<Clock> clock;
  std::unique_ptr<Display> display;
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<FileSystem> files;
  std::unique_ptr<Processes> processes;  // may resolve paths through `files`
  // The host's named shared memory on every back end: the engine's blocks
  // are for another program (the script compiler's hand-over).
  std::unique_ptr<SharedMemory> shared_memory;
  std::unique_ptr<InstanceLocks> locks;
  std::unique_ptr<MessageQueue> messages;
  std::unique_ptr<Windows> windows;  // posts to `messages`
  // Fed by the events `windows` pumps.
  std::unique_ptr<Input> input;
  // After `windows`, whose host windows it places (so it goes first).
  std::unique_ptr<Monitors> monitors;
  // The menu bars, popups and tray icon, and the mouse cursor; after
  // `windows`, which they belong to.
  std::unique_ptr<Menus> menus;
  std::unique_ptr<Cursor> cursor;
  // The desktop's clipboard (headless: a text in memory).
  std::unique_ptr<Clipboard> clipboard;
  // Child edit controls over the windows' clients; after `windows` and
  // `clipboard`, which they use.
  std::unique_ptr<EditControls> edit_controls;
  // The sound device, not yet open (the engine opens it when the game has
  // sound). Last, so that it closes first: the headless one follows `clock`.
  std::unique_ptr<AudioDevice> audio;
  // The screensaver preview inside a window of the host's (main thread,
  // before the engine starts).
  std::unique_ptr<ScreensaverPreview> preview;
  std::string dump_frame_path;     // QV_DUMP_FRAME
  std::string dump_frames_folder;  // QV_DUMP_FRAMES
};

// For the back ends' factories: a bundle holding the services that are the
// same on every back end (main-thread calls, transcript, clock, file system,
// shared memory, instance locks, message queue, frame-dump path). The back
// end adds its display, dialogs, processes and windows.
std::unique_ptr<Platform> CreateCommonServices(const PlatformOptions& options);

}  // namespace qv::platform
