// The main window's full screen and its output size: the switch into and
// out of full screen with the choice of the display mode, the size each
// frame is scaled to for the client (the output) with its fit, and the
// monitor that holds the main window.
//
// On Linux the platform's monitors stand for the multi-monitor entry points
// of the original system, so they are always bound; desktop composition
// cannot be switched off (there is nothing to call), and the other
// applications' windows are the window manager's: nothing of theirs is
// saved or put back around a display-mode change.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/engine_settings.h"
#include "platform/monitors.h"
#include "shell/screen_geometry.h"

namespace qv {

struct Engine;

// --- The output size -----------------------------------------------------------

struct OutputFit {
  ScreenSize output;
  FitKind fit_kind = FitKind::kUnscaled;
  bool operator==(const OutputFit&) const = default;
};

// The output size and fit for a game of `logical` size shown in `client`
// (the pure rule of ResizeScreenBuffer). `scaled_window`: the scaled
// window (not full screen), which always fits. A zero divisor gives the
// client side itself; an output larger than a known monitor becomes half
// the monitor, except when filling. Sizes never come out negative.
OutputFit FitOutput(ScalingMode mode, bool scaled_window, ScreenSize logical, ScreenSize client,
                    ScreenSize monitor);

// Gives the output this size with a buffer that holds it. False after the
// size box and message 100010 (width over 8192) or message 104030 (no
// memory); both end the run, and the output and buffer stay as they were.
bool ReallocatePresentationBuffer(Engine& engine, int32_t width, int32_t height);

// Sets the output size and FitKind for the logical and client sizes and
// reallocates the presentation buffer when the output changed (messages as
// ReallocatePresentationBuffer). Returns 0.
int ResizeScreenBuffer(Engine& engine, int32_t logical_width, int32_t logical_height, int32_t client_width,
                       int32_t client_height);

// --- Monitors -------------------------------------------------------------------------

// 1 when the platform's monitors answer for the multi-monitor entry points;
// the first call looks, later calls report what it found.
int BindMonitorApi(Engine& engine);

// The monitor nearest to `window`'s centre: its rectangle goes into the
// screen geometry's monitor rectangle and its device name into
// `device_name`; the result is its device number. 0 and nothing stored
// when the window does not exist; without a monitor the rectangle becomes
// (window left, window top, 0, 0); without the bound monitors the primary
// monitor's work area is taken and no device name is given.
int FindWindowMonitor(Engine& engine, int window, std::string* device_name);

// --- Display modes --------------------------------------------------------------------

// The display mode full screen asks for with the same-aspect option: the
// smallest listed mode of the monitor's aspect ratio (width x 1000 / height,
// truncated) that holds the logical size at `depth` bits per pixel; nullopt
// when none qualifies (a monitor or mode without height has no ratio).
std::optional<ScreenSize> ChooseSameAspectMode(std::span<const platform::DisplayMode> modes, ScreenSize monitor,
                                               ScreenSize logical, int depth);

// --- Full screen ----------------------------------------------------------------------

// Called by SetFullscreen with the full-screen flag already 1: the main
// window goes borderless over its monitor, in the chosen display mode.
// Returns 0.
int SwitchToFullscreen(Engine& engine);

// Called by SetFullscreen and shutdown: the display mode, the window's
// frame and the client and output sizes from before full screen come back.
// Returns 0.
int SwitchToWindowed(Engine& engine);

// Changes the display mode to the client size at the desktop depth: 0 on
// success; -1 after the box (no such mode) or message 105210 (the change
// was refused; the run goes on), with windowed mode restored.
int EnterFullscreenNoDX(Engine& engine, const std::string& device_name);

// The monitor's own display mode, the captioned frame (sizable when the
// resizable option is on) and, in scaled mode, the window centred for its
// logical size and restored. Returns 0.
int RestoreDisplayModeNoDX(Engine& engine);

// Switching desktop composition off cannot be done on Linux: -1, as when
// its entry points are missing, and composition stays as it is.
int DisableDwmComposition(Engine& engine);

}  // namespace qv
