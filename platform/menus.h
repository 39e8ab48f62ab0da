// The host's menus and pointer: the menu bar a window (or the full-screen
// menu strip) carries, popup menus, the notification-area (tray) icon, and
// the mouse cursor's visibility, shape and position.
//
// The engine builds its menus as tables of up to 128 menus (slot 0 the top
// menu, the others its sub-menus, linked by slot number) and hands a whole
// table to the host, which shows it as it can. Texts are CP932.
//
// Threads: as the windows (platform/windows.h), a back end talks to its host
// on the main thread only; CreatePlatform wraps it for every thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"
#include "platform/main_thread_calls.h"
#include "platform/windows.h"

namespace qv::platform {

inline constexpr int kMenuTableSlots = 128;

struct MenuEntry {
  uint32_t id = 0;
  std::string caption;  // CP932; empty: a separator
  bool enabled = true;
  bool checked = false;
  int submenu = -1;  // slot of the sub-menu this entry opens; -1 none
};

struct MenuSlot {
  bool made = false;
  std::vector<MenuEntry> entries;
};

struct MenuTable {
  std::array<MenuSlot, kMenuTableSlots> slots;
};

// The entry of `table` that a choice of `id` selects: an enabled item that
// is neither a separator nor a sub-menu, in the menu of `slot` or below.
// Null when there is none.
const MenuEntry* FindChoosableItem(const MenuTable& table, int slot, uint32_t id);

// Where a menu bar goes: an engine window's index, or the strip that
// carries the main window's menu in full screen.
inline constexpr int kMenuStripHost = -1;

class Menus {
 public:
  virtual ~Menus() = default;
  // The menu bar of `host` becomes the menu of slot 0 of `bar`; null takes
  // the bar away.
  virtual void SetMenuBar(int host, const MenuTable* bar) = 0;
  // The full-screen menu strip along the top of the screen.
  virtual void ShowMenuStrip(bool shown) = 0;
  // The height of a menu bar, in pixels.
  virtual int MenuBarHeight() = 0;
  // Shows the menu of `slot` of `table` at `client_point` of the main
  // window and waits until it closes: the chosen item's id, 0 for none.
  virtual uint32_t TrackPopup(const MenuTable& table, int slot, ScreenPoint client_point) = 0;
  // The tray icon: `icon` a 16 x 16 picture, or null for the program's own.
  // False when the desktop has no notification area.
  virtual bool ShowTrayIcon(const BgraImage* icon, std::string_view tooltip) = 0;
  virtual void RemoveTrayIcon() = 0;
};

// The shapes the system offers, numbered as the engine's scripts name them.
enum class SystemCursor : uint8_t {
  kArrow = 0,
  kIBeam = 1,
  kWait = 2,
  kCross = 3,
  kUpArrow = 4,
  kSizeNwse = 5,
  kSizeNesw = 6,
  kSizeWe = 7,
  kSizeNs = 8,
  kSizeAll = 9,
  kNo = 10,
  kHand = 11,
  kAppStarting = 12,
  kHelp = 13,
};

// What the cursor looks like now.
struct CursorFacts {
  // The system's show counter: shown while 0 or more. Starts at 0.
  int show_count = 0;
  SystemCursor shape = SystemCursor::kArrow;
  bool from_picture = false;  // a cursor made by SetPictureCursor is in use
  int picture_width = 0, picture_height = 0;
  int hot_x = 0, hot_y = 0;
};

class Cursor {
 public:
  virtual ~Cursor() = default;
  // Raises (true) or lowers the show counter by one.
  virtual void ShowCursor(bool show) = 0;
  virtual void SetSystemCursor(SystemCursor shape) = 0;
  // A cursor from a picture with its hot spot; false when none could be made.
  virtual bool SetPictureCursor(const BgraImage& picture, int hot_x, int hot_y) = 0;
  // Puts the pointer at a client point of an engine window.
  virtual void MoveCursor(int window, ScreenPoint client_point) = 0;
  virtual CursorFacts Facts() = 0;
};

// Any back end's menus and cursor made callable from every thread (see
// platform/threaded_windows.h).
std::unique_ptr<Menus> CreateMainThreadMenus(std::unique_ptr<Menus> host, std::shared_ptr<MainThreadCalls> calls);
std::unique_ptr<Cursor> CreateMainThreadCursor(std::unique_ptr<Cursor> host, std::shared_ptr<MainThreadCalls> calls);

}  // namespace qv::platform
