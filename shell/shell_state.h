// The windows and input part of the engine context: the window records, the
// main window's screen geometry, the requests the windows leave for the
// script, the input state and the files dropped on a window.
#pragma once

#include "shell/dropped_files.h"
#include "shell/input_state.h"
#include "shell/screen_geometry.h"
#include "shell/window_records.h"
#include "shell/window_requests.h"

namespace qv {

struct ShellState {
  WindowRecords windows;
  // The main window's client, output and presentation buffer.
  ScreenGeometry screen;
  WindowRequestFlags window_requests;
  InputState input;
  DroppedFiles dropped_files;
};

}  // namespace qv
