// The four engine windows: window 0 is the main window, 1 to 3 are the
// sub-windows a script creates. The records are made at start-up and live
// for the whole run. The shell makes and changes them (window commands,
// window procedure); the script runtime, the layer engine and the
// compositor read them (the game size, the shown group, activation, the
// cursor), so they sit in the core, as data.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/windows.h"

namespace qv {

struct CgRecord;
struct ObjectNode;

inline constexpr int kWindowCount = platform::kEngineWindowCount;
// A title holds this many bytes (the rest of a longer text is cut at a
// character boundary).
inline constexpr size_t kWindowTitleLimit = 262;

// The header the presentation puts a window's frame on screen with: a
// 32-bit image of the window's logical size.
struct WindowBitmapHeader {
  uint32_t size = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 1;
  uint16_t bits_per_pixel = 32;
};

struct WindowRecord {
  int32_t index = 0;     // 0 main window, 1..3 sub-windows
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
  std::string title;      // CP932, at most kWindowTitleLimit bytes
  std::string menu_name;  // absolute path of the menu node of its menu bar
  // The layer group whose canvas the window shows ("W0" for the main window).
  ObjectNode* shown_group = nullptr;
  // The window's back buffer of its logical size, made with the window. It
  // belongs to the window alone and is not in the layer tree.
  // Made by the layer engine, which names how it is freed.
  std::shared_ptr<CgRecord> back_record;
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
  WindowBitmapHeader bitmap_header;
};

// Whether a host window exists for a record.
inline constexpr int32_t kWindowNotCreated = -1;
inline constexpr int32_t kWindowCreated = 1;

// The layer a left click on a window drags the window by (command 105).
// Only the node is kept: the tree keeps its nodes for the whole run, while
// the CG's record may go with CGDEL, so the record is looked up at use.
struct WindowDragLayer {
  uint8_t set = 0;
  ObjectNode* node = nullptr;
};

struct WindowRecords {
  std::array<WindowRecord, kWindowCount> windows{};
  // Per window kWindowCreated once its host window was made.
  std::array<int32_t, kWindowCount> created_state{kWindowNotCreated, kWindowNotCreated, kWindowNotCreated,
                                                  kWindowNotCreated};
  WindowDragLayer drag_layer;
  WindowRecords() {
    for (int i = 0; i < kWindowCount; ++i) windows[static_cast<size_t>(i)].index = i;
    windows[0].maximise_allowed = 1;
  }
};

}  // namespace qv
