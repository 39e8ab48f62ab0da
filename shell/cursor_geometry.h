// Where the pointer lies in a window, in the window's logical pixels: the
// main window's client shows the game frame scaled to its output size and
// placed at the image offset (a centred frame in full screen or in the
// scaled window), so a client point is moved by the offset and scaled back
// into game pixels. The sub-windows show their frames unscaled.
#pragma once

#include <cstdint>

#include "shell/input_state.h"

namespace qv {

struct CursorScaling {
  int32_t offset_x = 0, offset_y = 0;  // the image offset in the main window's client
  int32_t output_width = 0, output_height = 0;
};

// A point of a window's client, and the client's size.
struct ClientPoint {
  int64_t x = 0, y = 0;
  int32_t client_width = 0, client_height = 0;
};

// The cursor of a window of logical size `width` x `height` at a client
// point. Outside: not over the window's frame. Outside the margin: not even
// over the border round a centred frame (the offset on every side, in
// logical pixels), i.e. off the client of a centred frame; a point of the
// client itself is never outside the margin, so that no click on it is
// lost. A client point left of or above the frame stays negative in game
// pixels (the position rounds down).
PolledInput::Cursor CursorInWindow(const ClientPoint& point, int32_t width, int32_t height,
                                   const CursorScaling& main_scaling, bool is_main_window);

}  // namespace qv
