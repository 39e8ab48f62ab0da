/*
 * Models a desktop of monitors as plain rectangles. ParseMonitorList turns the setting's text into
 * rectangles, and NullMonitors keeps them with the display mode a full screen holds on each.
 * Entering full screen saves the window's place, sets the mode, then resizes and moves the
 * headless window to the resulting bounds; leaving gives up the mode and puts the window back.
 * List reads the same state, so a held mode shows in the bounds it reports, while Modes goes by
 * the monitor's own size.
 */
#include "platform/null/null_monitors.h"

#include <array>
#include <charconv>
#include <cstdlib>

#include "platform/window_geometry.h"

namespace qv::platform {

namespace {

// The error texts in ParseMonitorList spell out 16384 and 16, so they must change together with
// these limits.
constexpr int kMaxMonitorSide = 16384;
constexpr int kMaxMonitorOffset = 1 << 20;
constexpr size_t kMaxMonitors = 16;

// NullDisplayModes offers the fitting entries in this order, by rising width and then height.
constexpr std::array<std::pair<int, int>, 11> kCommonModes = {{{640, 480},
                                                               {800, 600},
                                                               {1024, 768},
                                                               {1280, 720},
                                                               {1280, 800},
                                                               {1280, 1024},
                                                               {1366, 768},
                                                               {1600, 900},
                                                               {1920, 1080},
                                                               {2560, 1440},
                                                               {3840, 2160}}};

// Reads a decimal number at `text` (an optional '-' when `signed_value`),
// advancing past it; nullopt when no digits follow or it does not fit.
std::optional<int> TakeNumber(std::string_view& text, bool signed_value) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars would accept a minus sign for an int, so it has to be turned away here for sizes.
  if (first != last && *first == '-' && !signed_value) return std::nullopt;
  if (first != last && *first == '+') return std::nullopt;  // from_chars takes no '+', nor does the contract
  int value = 0;
  const auto [end, error] = std::from_chars(first, last, value);
  if (error != std::errc() || end == first) return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - first));
  return value;
}

bool TakeChar(std::string_view& text, char wanted) {
  if (text.empty() || text.front() != wanted) return false;
  text.remove_prefix(1);
  return true;
}

// Both offsets need their "+", even before a minus sign: "1280x1024+1920+-200" gives x 1920 and y
// -200, while "1280x1024-200+0" is refused. Text left over after the last number also refuses the
// item.
std::optional<Rect> ParseMonitor(std::string_view text) {
  const std::optional<int> width = TakeNumber(text, false);
  if (!width || !TakeChar(text, 'x')) return std::nullopt;
  const std::optional<int> height = TakeNumber(text, false);
  if (!height || !TakeChar(text, '+')) return std::nullopt;
  const std::optional<int> x = TakeNumber(text, true);
  if (!x || !TakeChar(text, '+')) return std::nullopt;
  const std::optional<int> y = TakeNumber(text, true);
  if (!y || !text.empty()) return std::nullopt;
  const auto in_range = [](int value, int low, int high) { return value >= low && value <= high; };
  // With these limits a right or bottom edge is at most 1048576 + 16384 = 1064960, far from
  // overflowing an int.
  if (!in_range(*width, 1, kMaxMonitorSide) || !in_range(*height, 1, kMaxMonitorSide) ||
      !in_range(*x, -kMaxMonitorOffset, kMaxMonitorOffset) || !in_range(*y, -kMaxMonitorOffset, kMaxMonitorOffset)) {
    return std::nullopt;
  }
  return Rect{*x, *y, *width, *height};
}

// A monitor's number is its index in monitors_, with 0 the primary. The vector is filled in the
// constructor and does not grow later, so pointers from Find stay valid.
class NullMonitors final : public Monitors {
 public:
  NullMonitors(std::vector<Rect> monitors, NullWindows& windows) : windows_(windows) {
    for (const Rect& bounds : monitors) monitors_.push_back(Monitor{bounds, std::nullopt});
  }

  std::vector<MonitorInfo> List() override {
    std::vector<MonitorInfo> list;
    for (size_t number = 0; number < monitors_.size(); ++number) {
      const Rect bounds = Bounds(monitors_[number]);
      list.push_back(MonitorInfo{static_cast<int>(number), bounds, number == 0 ? NullWorkArea(bounds) : bounds,
                                 MonitorDeviceName(static_cast<int>(number))});
    }
    return list;
  }

  // Uses the monitor's own size, not the held mode, so a full screen at 640x480 does not shorten
  // the list of modes on offer.
  std::vector<DisplayMode> Modes(int number) override {
    const Monitor* monitor = Find(number);
    if (monitor == nullptr) return {};
    return NullDisplayModes(monitor->own.width, monitor->own.height);
  }

  FullscreenResult EnterFullscreen(int window, int number, const std::optional<DisplayMode>& mode) override {
    Monitor* monitor = Find(number);
    const WindowInfo info = windows_.Info(window);
    // Refusals, here and for a mode not on offer, come before any state changes, so a refused call
    // leaves an existing full screen as it was.
    if (monitor == nullptr || !info.exists) return FullscreenResult::kRefused;
    if (mode) {
      const std::vector<DisplayMode> modes = Modes(number);
      if (std::find(modes.begin(), modes.end(), *mode) == modes.end()) return FullscreenResult::kRefused;
    }
    Covering& covering = covering_[static_cast<size_t>(window)];
    // The place is saved only on the first entry. A window already in full screen that changes
    // mode or monitor keeps its windowed place, not the bounds of the previous full screen.
    if (!covering.monitor) {
      covering.outer_corner = ScreenPoint{info.outer.x, info.outer.y};
      covering.client_width = info.client_width;
      covering.client_height = info.client_height;
    } else if (*covering.monitor != number) {
      // Moving on to another monitor returns the one left behind to its own mode.
      monitors_[static_cast<size_t>(*covering.monitor)].mode.reset();
    }
    covering.monitor = number;
    monitor->mode = mode;
    // Must follow the mode change, as Bounds reads it: a 1920x1080 monitor at x 1920 with mode
    // 1280x720 gives a 1280x720 area still at x 1920. Without a mode the window covers the
    // monitor's own size.
    const Rect bounds = Bounds(*monitor);
    windows_.ResizeClient(window, bounds.width, bounds.height);
    windows_.Move(window, bounds.x, bounds.y);
    return FullscreenResult::kOk;
  }

  void LeaveFullscreen(int window) override {
    if (!IsEngineWindowIndex(window)) return;
    Covering& covering = covering_[static_cast<size_t>(window)];
    if (!covering.monitor) return;
    monitors_[static_cast<size_t>(*covering.monitor)].mode.reset();
    // Copied because `covering` refers to the array entry that the next line clears; the saved
    // size and corner are still needed after that. Clearing it lets the next entry save a fresh
    // place.
    const Covering saved = covering;
    covering = Covering{};
    windows_.ResizeClient(window, saved.client_width, saved.client_height);
    windows_.Move(window, saved.outer_corner.x, saved.outer_corner.y);
  }

  void MoveCursor(ScreenPoint point) override { windows_.MovePointer(point); }

 private:
  struct Monitor {
    Rect own;                          // its own display mode's bounds
    std::optional<DisplayMode> mode;   // the mode a full screen holds
  };
  // A window in full screen: the monitor it covers and where it was.
  struct Covering {
    // Empty while the window is not in full screen; the other fields mean something only when this
    // is set.
    std::optional<int> monitor;
    ScreenPoint outer_corner;
    int client_width = 0;
    int client_height = 0;
  };

  static Rect Bounds(const Monitor& monitor) {
    if (!monitor.mode) return monitor.own;
    return Rect{monitor.own.x, monitor.own.y, monitor.mode->width, monitor.mode->height};
  }

  Monitor* Find(int number) {
    if (number < 0 || static_cast<size_t>(number) >= monitors_.size()) return nullptr;
    return &monitors_[static_cast<size_t>(number)];
  }

  NullWindows& windows_;
  std::vector<Monitor> monitors_;
  std::array<Covering, kEngineWindowCount> covering_{};
};

}  // namespace

std::optional<std::vector<Rect>> ParseMonitorList(std::string_view text, std::string* error) {
  if (text.empty()) return std::vector<Rect>{Rect{0, 0, 1920, 1080}};
  std::vector<Rect> monitors;
  while (true) {
    const size_t end = text.find(';');
    // For the last item `end` is npos, and substr then takes all the remaining text.
    const std::string_view item = text.substr(0, end);
    const std::optional<Rect> monitor = ParseMonitor(item);
    // The count is tested before adding, so 16 monitors pass and a valid 17th is refused. A
    // malformed item gets the syntax message whatever its position.
    if (!monitor || monitors.size() == kMaxMonitors) {
      if (error != nullptr) {
        *error = monitor ? "QV_MONITORS: more than 16 monitors"
                         : "QV_MONITORS: \"" + std::string(item) +
                               "\" is not a monitor WxH+X+Y (sizes 1 to 16384, e.g. 1920x1080+0+0)";
      }
      return std::nullopt;
    }
    monitors.push_back(*monitor);
    if (end == std::string_view::npos) break;
    // After a trailing ";" the text is empty and the loop runs once more, so "800x600+0+0;" is
    // refused; only a wholly empty value gives the default.
    text.remove_prefix(end + 1);
  }
  return monitors;
}

// A height of 1080 leaves 1040 rows; a monitor no taller than the task bar keeps one row, so the
// area is not empty or negative.
Rect NullWorkArea(const Rect& bounds) {
  return Rect{bounds.x, bounds.y, bounds.width, std::max(bounds.height - kNullTaskBarHeight, 1)};
}

// For 1366x768 this gives 640x480, 800x600, 1024x768, 1280x720 and 1366x768; 1280x800 is too tall.
// For 320x200 no common size fits and its own size is the single entry, so the list is not empty.
std::vector<DisplayMode> NullDisplayModes(int width, int height) {
  std::vector<DisplayMode> modes;
  bool own_listed = false;
  for (const auto& [mode_width, mode_height] : kCommonModes) {
    if (mode_width > width || mode_height > height) continue;
    modes.push_back(DisplayMode{mode_width, mode_height, 32, 60});
    own_listed = own_listed || (mode_width == width && mode_height == height);
  }
  if (!own_listed) modes.push_back(DisplayMode{width, height, 32, 60});
  return modes;
}

std::unique_ptr<Monitors> CreateNullMonitors(std::vector<Rect> monitors, NullWindows& windows) {
  return std::make_unique<NullMonitors>(std::move(monitors), windows);
}

}  // namespace qv::platform
