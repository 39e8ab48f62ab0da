// Making an engine window: its style from the project configuration, its
// place (centred in the work area, or the top-left corner for a captioned
// sub-window), the host window itself, created hidden, and its back buffer.
// The frame step shows the main window after its first frame; command 105
// shows a new sub-window.
//
// Two things of the original platform have no counterpart on the window
// seam and are left out: the popup that carries the menu bar in full screen
// (menu strip) and the "reset window size" item of the main window's system
// menu. The host's own window menu serves instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/windows.h"

namespace qv {

struct Engine;
struct WindowRecord;

inline constexpr int32_t kSubWindowDefaultSize = 128;

// The host style of window `index` for the project's frame-style and
// resizable options: frame style 0 is a popup, any other a caption (the
// main window sizable when resizable is on, sub-windows never). Frame style
// 1 makes the window topmost in screensaver mode; any other value makes the
// main window a tool window.
platform::WindowStyle EngineWindowStyle(int32_t index, uint8_t frame_style, uint8_t resizable, bool screensaver);

// Creates the record's host window, hidden, titled `title` (CP932), with the
// record's logical size as client size, then its back buffer. True on
// success; false when the host refused (no message) or the back buffer
// failed (reported; the run ends), and then no host window is left.
bool CreateEngineWindow(Engine& engine, WindowRecord& record, std::string_view title);

// (Re)makes the back buffer of window `index`: 0, or 1 after the size box
// and message 100010 (width over 8192) or messages 104030 and 100010 (no
// memory). Either message ends the run.
int AllocWindowBackBuffer(Engine& engine, int32_t index, int32_t width, int32_t height);

// Start-up: the main record takes the project title, is marked created and
// gets its window. 0, or -1 after the box "ウィンドウが生成できませんでした。".
int CreateMainWindow(Engine& engine);

}  // namespace qv
