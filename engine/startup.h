// Engine start-up and shutdown: the one-time sequence that prepares a run,
// in its fixed order, the fixed tables, the close request and the orderly
// end of the run.
#pragma once

#include <span>
#include <string>

#include "companion/library_loader.h"
#include "script/script_file.h"

namespace qv {

struct Engine;
struct LabelRecord;

struct StartupOptions {
  // The host's arguments, the program name first.
  std::span<const char* const> arguments;
  // Where the companion libraries come from.
  companion::LibraryLoader library_loader = companion::BuiltinLibraryLoader();
  // The executable as the host names it; a restart starts it again.
  std::string host_executable;
  // The key of the compiled script files (QV_SCRIPT_KEY).
  ScriptFileKey script_key = kDefaultScriptFileKey;
};

// Start-up of an engine whose program paths are set: 0 on success; 1 when
// the project data could not be loaded (a close request is posted); -1 when
// start-up must stop (the user has been told why). Shutdown follows in any
// case.
int InitEngine(Engine& engine, const StartupOptions& options);

// The engine's fixed tables, built once per engine (start-up or the
// compiler hand-over, whichever comes first).
void InitEngineTables(Engine& engine);

// Gives the task tree's first nodes their task contexts; "SYSTEM" is the
// system task.
bool AttachFirstTaskContexts(Engine& engine);

// The four object trees with their first nodes, the layer roots' records
// and the first tasks' contexts. False when any could not be made.
bool CreateFirstObjects(Engine& engine);
// Opens the sound device when the project's sound mode asks for it: the
// mode becomes 1 when it opens; otherwise 0, and false (start-up fails)
// when the mode was 2, sound required.
bool StartSoundDevice(Engine& engine);

// Points the "SYSTEM" task at the start label and loads its script file:
// 0; -1 when the task is missing; 1 after a report (the file is missing or
// damaged).
int PointSystemTaskAtStart(Engine& engine, const LabelRecord& start);

// The game size shown within the desktop: a game larger than the desktop
// in either direction is shown at half the desktop's size.
struct OutputSize {
  int32_t width = 0;
  int32_t height = 0;
};
OutputSize OutputSizeFor(int32_t game_width, int32_t game_height, int32_t desktop_width, int32_t desktop_height);

// Ends the run: the quit flag, the main window's close mode 2 and a close
// message to the main window.
void RequestClose(Engine& engine);

// QV_DUMP_FRAME: the main window's last presented frame as PNG, so that a
// headless run can be compared with the expected picture; written once,
// when the main window closes or else at shutdown. A failure is told on the
// standard error; the run ends either way.
void DumpMainWindowFrame(Engine& engine);

// The orderly end of the run: waits for the threads that were started,
// then stops the workers and releases what start-up made.
void ShutdownEngine(Engine& engine);

// Releases the single-instance locks that are held.
void ReleaseInstanceMutexes(Engine& engine);

}  // namespace qv
