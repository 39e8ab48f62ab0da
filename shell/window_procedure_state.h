// What the window procedure keeps between messages: the scaled window's
// saved sizes and the restore that ends it, the drag limits it last gave
// the host, the window drag and popup it leaves for the frame step, and the
// options that change how it answers.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/windows.h"
#include "shell/screen_geometry.h"

namespace qv {

// A left click on the drag layer asks the input step to drag the window.
struct WindowDragRequest {
  uint8_t window = 0;  // index + 1; 0 none
  int32_t x = 0, y = 0;  // the click in client coordinates
};

// The popup menu the frame step shows next (2: the tray popup), at this
// point of the client.
struct PopupRequest {
  uint8_t menu = 0;
  int32_t x = 0, y = 0;
};

struct WindowProcedureState {
  // Set by the main window's restore command, taken by the next position
  // change, which leaves scaled mode.
  uint8_t restore_pending = 0;
  // The client and output sizes before scaled mode began.
  ScreenSize scaled_saved_client;
  ScreenSize scaled_saved_output;
  // The outer sizes the user may drag the main window's frame to (0 x 0:
  // not limited yet).
  platform::FrameSize min_track;
  platform::FrameSize max_track;
  WindowDragRequest drag;
  PopupRequest popup;
  // Options: a caption drag pauses the game (set by the script's thread,
  // read by the window procedure's); the screensaver is held off.
  std::atomic<uint8_t> caption_drag_pause{0};
  uint8_t screensaver_suppress = 1;
};

}  // namespace qv
