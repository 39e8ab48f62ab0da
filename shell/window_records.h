// The four engine windows: window 0 is the main window, 1 to 3 are the
// sub-windows a script creates. The records are made at start-up and live
// for the whole run; the window commands and the window procedure change
// them, and the script reads them through system variables.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qv {

inline constexpr int kWindowCount = 4;

struct WindowRecord {
  int32_t index = 0;  // 0 main window, 1..3 sub-windows
  int32_t x = 0, y = 0;  // outer position on the screen
  // Logical size: the frame the window shows (the main window: the game
  // size of the project configuration).
  int32_t width = 0, height = 0;
  int32_t alpha = 256;  // stored and reported only
  uint8_t visible = 0;
  uint8_t class_registered = 0;
  uint8_t close_mode = 1;  // what the close box does, 0..3
  uint8_t maximise_allowed = 0;
  uint8_t minimise_allowed = 1;
  std::string title;      // CP932
  std::string menu_name;  // absolute path of the menu node of its menu bar
  // The layer group whose canvas the window shows ("W0" for the main window).
  struct ObjectNode* shown_group = nullptr;
  uint8_t drawn = 0;
  uint8_t active = 0;
  // Cursor in logical coordinates of the window.
  int32_t cursor_x = 0, cursor_y = 0;
  uint8_t cursor_outside = 0;
  uint8_t cursor_outside_margin = 0;
  // Which input shows an auto-hidden cursor again.
  uint8_t reshow_on_move = 1, reshow_on_button = 1, reshow_on_wheel = 1;
  uint8_t auto_hide_armed = 0;
  uint32_t auto_hide_time = 0;
};

struct WindowRecords {
  std::array<WindowRecord, kWindowCount> windows{};
  WindowRecords() {
    for (int i = 0; i < kWindowCount; ++i) windows[static_cast<size_t>(i)].index = i;
    windows[0].maximise_allowed = 1;
  }
};

}  // namespace qv
