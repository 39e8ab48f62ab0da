// The headless monitors (QV_MONITORS): rectangles on a desktop in memory,
// each offering the display modes of the headless contract, and the main
// window's full screen over one of them made with the headless windows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/monitors.h"
#include "platform/null/null_windows.h"

namespace qv::platform {

// The monitors of a QV_MONITORS value, "WxH+X+Y" separated by ";", the
// first one primary; an empty value gives the default 1920x1080+0+0.
// nullopt with `error` set for a value that is not such a list (sizes 1 to
// 16384, positions within +-1048576, at most 16 monitors).
std::optional<std::vector<Rect>> ParseMonitorList(std::string_view text, std::string* error);

// The display modes of a headless monitor of this size: the contract's
// list of common sizes that fit in it, then its own size when the list
// lacks it; 32 bits, 60 Hz.
std::vector<DisplayMode> NullDisplayModes(int width, int height);

// The work area of the primary monitor `bounds`: without the task bar.
Rect NullWorkArea(const Rect& bounds);

// For the main thread only (wrap with CreateMainThreadMonitors). `windows`
// are the headless windows, which must outlive the monitors; MoveCursor
// moves their pointer.
std::unique_ptr<Monitors> CreateNullMonitors(std::vector<Rect> monitors, NullWindows& windows);

// The null desktop's task bar: the primary monitor's work area leaves out
// this many rows at its bottom.
inline constexpr int kNullTaskBarHeight = 40;

}  // namespace qv::platform
