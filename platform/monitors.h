// The monitors of the desktop, their display modes, and the main window's
// full screen over one of them.
//
// Monitors are numbered from 0 in the host's order, 0 the primary one; the
// number is the display device's index and its device name ("\\.\DISPLAYn",
// n = number + 1) is the name the engine matches devices by. A monitor's
// bounds follow its current display mode: while a full screen holds another
// mode, the monitor has that mode's size.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/main_thread_calls.h"
#include "platform/windows.h"

namespace qv::platform {

struct DisplayMode {
  int width = 0;
  int height = 0;
  int bits_per_pixel = 0;
  int refresh_rate = 0;  // Hz; 0 when unknown
  bool operator==(const DisplayMode&) const = default;
};

struct MonitorInfo {
  int number = 0;
  Rect bounds;     // on the desktop, in the current display mode
  Rect work_area;  // the part windows may use (no task bars or docks)
  std::string device_name;
  bool operator==(const MonitorInfo&) const = default;
};

// The device name of monitor `number`.
std::string MonitorDeviceName(int number);

// kRefused: the host cannot show that mode (or the window is not there);
// nothing changed.
enum class FullscreenResult : uint8_t { kOk, kRefused };

class Monitors {
 public:
  virtual ~Monitors() = default;

  // Every monitor, by number.
  virtual std::vector<MonitorInfo> List() = 0;
  // The display modes monitor `number` offers, in the host's order; empty
  // for no such monitor.
  virtual std::vector<DisplayMode> Modes(int number) = 0;

  // Puts `window` borderless over the whole of monitor `number`: with
  // `mode`, the monitor changes to that display mode for as long as the
  // window stays there (exclusive full screen); without, it keeps its mode
  // and the window covers it (desktop full screen). The window's client
  // then has the monitor's size.
  virtual FullscreenResult EnterFullscreen(int window, int number, const std::optional<DisplayMode>& mode) = 0;
  // The monitor's own display mode comes back and the window has again the
  // place and client size it had before. Nothing happens for a window that
  // is not in full screen.
  virtual void LeaveFullscreen(int window) = 0;

  // Moves the mouse cursor to a desktop point.
  virtual void MoveCursor(ScreenPoint point) = 0;
};

// The monitor nearest to a desktop point: the one that holds it, else the
// one whose bounds come closest (the first of equals). nullopt for an
// empty list.
std::optional<MonitorInfo> NearestMonitor(const std::vector<MonitorInfo>& monitors, ScreenPoint point);

// A back end's monitors made callable from every thread: each call runs on
// the main thread (platform/main_thread_calls.h), where `host` may talk to
// the windows directly.
std::unique_ptr<Monitors> CreateMainThreadMonitors(std::unique_ptr<Monitors> host,
                                                   std::shared_ptr<MainThreadCalls> calls);

}  // namespace qv::platform
