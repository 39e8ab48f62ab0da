// The shell's part of the engine context: the main window's screen
// geometry, the requests the windows leave for the script, the input state,
// the pointer, the files dropped on a window and the window procedure's own state. (The
// window records themselves are the core's: every layer reads them.)
#pragma once

#include "shell/cursor_requests.h"
#include "shell/dropped_files.h"
#include "shell/input_state.h"
#include "shell/menus/menu_state.h"
#include "shell/screen_geometry.h"
#include "shell/system_commands/system_command_state.h"
#include "shell/tray_icon.h"
#include "shell/window_procedure_state.h"
#include "shell/window_requests.h"

namespace qv {

struct Engine;

struct ShellState {
  // The main window's client, output and presentation buffer.
  ScreenGeometry screen;
  WindowRequestFlags window_requests;
  InputState input;
  CursorState cursor;
  DroppedFiles dropped_files;
  WindowProcedureState procedure;
  MenuState menus;
  TrayIconState tray;
  SystemCommandState system_commands;
};

// Makes the engine's shell group (when it has none).
void AttachShellState(Engine& engine);

}  // namespace qv
