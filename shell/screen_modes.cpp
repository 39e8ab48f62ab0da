/*
 * Works out how large the frame is drawn and switches the main window between a window and full
 * screen. FitOutput turns a scaling mode and the logical, client and monitor sizes into an output
 * size, and ResizeScreenBuffer stores it in the shared ScreenGeometry with a buffer that holds it.
 * Entering full screen saves the client and output sizes before changing them; leaving it, or a
 * refused switch, brings them back once. The monitor's position and size must be looked up first,
 * since fitting, moving the window and centring the cursor all read them.
 */
#include "shell/screen_modes.h"

#include <algorithm>
#include <limits>

#include "base/text_encoding.h"
#include "cg/gpu/gpu_renderer.h"
#include "core/engine.h"
#include "core/message_box.h"
#include "core/message_numbers.h"
#include "core/messages.h"
#include "platform/window_geometry.h"
#include "script/script_state.h"
#include "shell/menus/menu_tables.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

// The original system's enumeration of display modes stops here.
constexpr size_t kMaxDisplayModes = 10000;

// Scaled sides are computed in 64 bits, so narrowing clamps: a negative side becomes 0 and one too
// large becomes 2147483647 instead of wrapping.
int32_t ToSide(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

// a x b / divisor, truncated; `fallback` (a client side) for a zero divisor.
int64_t ScaleSide(int64_t a, int64_t b, int64_t divisor, int64_t fallback) {
  // Multiplying before dividing keeps the precision: 640 x 1080 / 480 is 1440, while 1080 / 480
  // taken first would truncate to 2 and give 1280.
  return divisor == 0 ? fallback : a * b / divisor;
}

bool Known(ScreenSize size) { return size.width > 0 && size.height > 0; }

// Null both when there is no monitor interface and when it listed no monitors, so callers need a
// single test.
platform::Monitors* MonitorsOf(Engine& engine) {
  return BindMonitorApi(engine) != 0 ? engine.platform.monitors.get() : nullptr;
}

// The monitor number of a display device name; the primary monitor for an
// empty or unknown name.
int MonitorNumberOf(Engine& engine, const std::string& device_name) {
  platform::Monitors* monitors = MonitorsOf(engine);
  if (monitors == nullptr || device_name.empty()) return 0;
  for (const platform::MonitorInfo& monitor : monitors->List()) {
    if (monitor.device_name == device_name) return monitor.number;
  }
  return 0;
}

// The main window's frame: borderless for full screen, or captioned (and
// sizable when the resizable option is on); the other style bits stay.
void SetMainWindowFrame(Engine& engine, platform::WindowFrame frame) {
  platform::Windows& windows = *engine.platform.windows;
  const platform::WindowInfo info = windows.Info(0);
  if (!info.exists) return;
  platform::WindowStyle style = info.style;
  style.frame = frame;
  // A borderless frame is never sizable; going back to the caption takes the resizable option
  // afresh from the project's configuration.
  style.resizable = frame == platform::WindowFrame::kCaption && engine.script->project.config.resizable != 0;
  windows.SetStyle(0, style);
}

// Relies on screen.monitor being current, so FindWindowMonitor has to run first. A monitor at x
// 1920 that is 1920 wide gives x 2880.
void MoveCursorToMonitorCentre(Engine& engine) {
  platform::Monitors* monitors = MonitorsOf(engine);
  if (monitors == nullptr) return;
  const platform::Rect& monitor = engine.shell->screen.monitor;
  monitors->MoveCursor(platform::ScreenPoint{monitor.x + monitor.width / 2, monitor.y + monitor.height / 2});
}

// The client and output sizes from before full screen come back (and are
// forgotten); nothing happens when none were saved.
void RestoreSavedSizes(Engine& engine) {
  ScreenGeometry& screen = engine.shell->screen;
  const ScreenSize client = screen.saved_client;
  const ScreenSize output = screen.saved_output;
  // Cleared before use, so a second call finds two zero sizes and leaves the current ones alone.
  screen.saved_client = {};
  screen.saved_output = {};
  if (client == ScreenSize{} && output == ScreenSize{}) return;
  screen.client = client;
  // The output changes only with a buffer that holds it.
  ReallocatePresentationBuffer(engine, output.width, output.height);
}

}  // namespace

// Builds two candidates that keep the frame's proportions, one as high as the client and one as
// wide, then picks by mode. Logical 640x480 in a 1920x1080 client gives 1440x1080 by height and
// 1920x1440 by width: kFit takes the first, kFill the second.
OutputFit FitOutput(ScalingMode mode, bool scaled_window, ScreenSize logical, ScreenSize client,
                    ScreenSize monitor) {
  const int64_t lw = logical.width;
  const int64_t lh = logical.height;
  const int64_t cw = client.width;
  const int64_t ch = client.height;
  // Real arithmetic, the logical width taken as 1 when 0: never a NaN.
  const double wide_limit = static_cast<double>(lh) * static_cast<double>(cw) / static_cast<double>(lw == 0 ? 1 : lw);
  // The limit is the height the frame would have at the full client width (1440 in the example); a
  // client no higher than that has room to spare at the sides. Equal proportions count as wide.
  const bool wide = static_cast<double>(ch) <= wide_limit;
  const ScreenSize by_height{ToSide(ScaleSide(lw, ch, lh, cw)), ToSide(ch)};
  const ScreenSize by_width{ToSide(cw), ToSide(ScaleSide(lh, cw, lw, ch))};
  OutputFit fit;
  bool fills = false;
  // A scaled window shows the whole frame whatever the scaling mode says.
  if (mode == ScalingMode::kFit || scaled_window) {
    fit = wide ? OutputFit{by_height, FitKind::kFitHeight} : OutputFit{by_width, FitKind::kFitWidth};
  } else if (mode == ScalingMode::kFill) {
    fit = wide ? OutputFit{by_width, FitKind::kFitWidth} : OutputFit{by_height, FitKind::kFitHeight};
    // Filling means one side may exceed the client, and so the monitor. Without this flag the test
    // below would replace 1920x1440 on a 1920x1080 monitor with 960x540.
    fills = true;
  } else if (mode == ScalingMode::kStretch) {
    fit = OutputFit{{ToSide(cw), ToSide(ch)}, FitKind::kStretched};
  } else {
    fit = OutputFit{{ToSide(lw), ToSide(lh)}, FitKind::kUnscaled};
  }
  // A monitor of unknown size (its lookup failed) halves nothing: the
  // output would vanish.
  if (!fills && Known(monitor) && (fit.output.width > monitor.width || fit.output.height > monitor.height)) {
    // The replacement takes the monitor's proportions, not the frame's: an unscaled 2560x1440
    // frame on a 1920x1080 monitor becomes 960x540. The fit kind stays as chosen.
    fit.output = {monitor.width / 2, monitor.height / 2};
  }
  return fit;
}

// True only when the output has taken the new size. Failures are reported here with StopRun::kYes,
// so callers show no message of their own.
bool ReallocatePresentationBuffer(Engine& engine, int32_t width, int32_t height) {
  switch (ResizePresentationBuffer(engine.shell->screen, width, height)) {
    case OutputBufferResult::kOk: return true;
    case OutputBufferResult::kTooWide:
      ShowMessageF(engine, std::string_view(""), BuiltinText("ＣＧサイズが大きすぎます。X=%d, Y=%d"), width, height);
      ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
      return false;
    case OutputBufferResult::kOutOfMemory: break;
  }
  // The message names a file; here no file is being read.
  ShowErrorF(engine, kFileOutOfMemoryMessage, StopRun::kYes, "");
  return false;
}

int ResizeScreenBuffer(Engine& engine, int32_t logical_width, int32_t logical_height, int32_t client_width,
                       int32_t client_height) {
  ScreenGeometry& screen = engine.shell->screen;
  // In full screen the scaled flag is ignored, which lets the scaling mode decide.
  const bool scaled_window = screen.scaled != 0 && screen.fullscreen == 0;
  const OutputFit fit = FitOutput(screen.scaling_mode, scaled_window, {logical_width, logical_height},
                                  {client_width, client_height}, screen.monitor_size);
  // Stored before the size comparison because different kinds can give the same size: 640x480 in a
  // 1280x960 client is 1280x960 for both kFit and kStretch.
  screen.fit_kind = fit.fit_kind;
  if (fit.output == screen.output) return 0;
  ReallocatePresentationBuffer(engine, fit.output.width, fit.output.height);
  return 0;
}

void ChangeGameScreenSize(Engine& engine, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  ScreenGeometry& screen = engine.shell->screen;
  WindowRecord& main_window = engine.windows.windows[0];
  main_window.width = width;
  main_window.height = height;
  // In these states the client belongs to the monitor or the maximised window, so only the output
  // is fitted anew. In a plain window the client and output both become the logical size, the
  // client only once the buffer exists.
  if (screen.fullscreen != 0 || screen.scaled != 0) {
    ResizeScreenBuffer(engine, width, height, screen.client.width, screen.client.height);
  } else if (ReallocatePresentationBuffer(engine, width, height)) {
    screen.client = {width, height};
  }
  // The GPU renderer's targets take the new size.
  if (engine.render.mode.gpu_drawing.load() != 0) ResetD3DDevice(engine);
}

int BindMonitorApi(Engine& engine) {
  ScreenGeometry& screen = engine.shell->screen;
  if (screen.monitor_api_looked_up == 0) {
    // Marked before the lookup, so the first answer stands: a list that was empty then keeps later
    // calls at 0.
    screen.monitor_api_looked_up = 1;
    platform::Monitors* monitors = engine.platform.monitors.get();
    screen.monitor_api_bound = monitors != nullptr && !monitors->List().empty() ? 1 : 0;
  }
  return screen.monitor_api_bound;
}

// Updates screen.monitor but not monitor_size, which callers copy afterwards. The result 0 is also
// given when no monitor is matched, and `device_name` is written only on a match.
int FindWindowMonitor(Engine& engine, int window, std::string* device_name) {
  const platform::WindowInfo info = engine.platform.windows->Info(window);
  if (!info.exists) return 0;
  ScreenGeometry& screen = engine.shell->screen;
  const platform::Rect& outer = info.outer;
  // The window's centre decides, so a window lying across two monitors belongs to the one that has
  // its middle.
  const platform::ScreenPoint centre{outer.x + outer.width / 2, outer.y + outer.height / 2};
  std::vector<platform::MonitorInfo> devices;
  std::optional<platform::MonitorInfo> monitor;
  if (platform::Monitors* monitors = MonitorsOf(engine)) {
    devices = monitors->List();
    monitor = platform::NearestMonitor(devices, centre);
  } else {
    // The primary monitor as the single-monitor system describes it.
    const platform::Rect work_area = engine.platform.windows->WorkArea();
    monitor = platform::MonitorInfo{0, work_area, work_area, "DISPLAY"};
  }
  if (!monitor) {
    // A zero size marks the monitor as unknown: FitOutput then skips its monitor test and
    // ChooseSameAspectMode picks nothing. Using the window's own corner means a later move to the
    // monitor's corner leaves it in place.
    screen.monitor = {outer.x, outer.y, 0, 0};
    return 0;
  }
  // Without a name the monitor cannot be matched, and screen.monitor keeps its earlier value.
  if (monitor->device_name.empty()) return 0;
  screen.monitor = monitor->bounds;
  for (const platform::MonitorInfo& device : devices) {
    if (device.device_name != monitor->device_name) continue;
    if (device_name != nullptr) *device_name = device.device_name;
    return device.number;
  }
  return 0;
}

std::optional<ScreenSize> ChooseSameAspectMode(std::span<const platform::DisplayMode> modes, ScreenSize monitor,
                                               ScreenSize logical, int depth) {
  if (monitor.height <= 0 || monitor.width <= 0) return std::nullopt;
  // Proportions are compared in whole thousandths: 1920x1080 and 1280x720 both give 1777, but
  // 1366x768 gives 1778 and is passed over.
  const int64_t ratio = int64_t{monitor.width} * 1000 / monitor.height;
  std::optional<ScreenSize> chosen;
  int64_t best_width = 0x7FFFFFFF;
  int64_t best_height = 0x7FFFFFFF;
  const size_t count = std::min(modes.size(), kMaxDisplayModes);
  for (size_t index = 0; index < count; ++index) {
    const platform::DisplayMode& mode = modes[index];
    if (mode.width <= 0 || mode.height <= 0) continue;  // no ratio
    if (int64_t{mode.width} * 1000 / mode.height != ratio) continue;
    if (mode.width < logical.width || mode.height < logical.height || mode.bits_per_pixel != depth) continue;
    // Both sides must shrink, so the smallest suitable mode wins and a duplicate keeps the first.
    // From 1920x1080, 1280x720 and 1600x900 for a 640x480 game the choice is 1280x720.
    if (mode.width < best_width && mode.height < best_height) {
      best_width = mode.width;
      best_height = mode.height;
      chosen = ScreenSize{mode.width, mode.height};
    }
  }
  return chosen;
}

int SwitchToFullscreen(Engine& engine) {
  ScreenGeometry& screen = engine.shell->screen;
  const WindowRecord& main_window = engine.windows.windows[0];
  std::string device_name;
  FindWindowMonitor(engine, 0, &device_name);
  screen.monitor_size = {screen.monitor.width, screen.monitor.height};
  // Saved before anything below changes them; both the refusal path and SwitchToWindowed depend on
  // these copies.
  screen.saved_client = screen.client;
  screen.saved_output = screen.output;
  TakeMenuBarOff(engine, 0);

  // The monitor's own size serves unless a smaller mode of the same proportions is wanted and
  // found.
  ScreenSize client = screen.monitor_size;
  platform::Monitors* monitors = MonitorsOf(engine);
  if (screen.same_aspect_mode != 0 && monitors != nullptr) {
    const std::vector<platform::DisplayMode> modes = monitors->Modes(MonitorNumberOf(engine, device_name));
    const std::optional<ScreenSize> mode =
        ChooseSameAspectMode(modes, screen.monitor_size, {main_window.width, main_window.height},
                             engine.core.system.desktop_bits_per_pixel);
    if (mode) client = *mode;
  }
  screen.client = client;
  ResizeScreenBuffer(engine, main_window.width, main_window.height, client.width, client.height);
  SetMainWindowFrame(engine, platform::WindowFrame::kPopup);
  // A refusal has already been reported and undone, so the remaining steps are skipped. The result
  // is 0 either way; a refusal shows in screen.fullscreen, which it clears.
  if (EnterFullscreenNoDX(engine, device_name) != 0) return 0;
  engine.platform.windows->Move(0, screen.monitor.x, screen.monitor.y);
  MoveCursorToMonitorCentre(engine);
  // In full screen the bar lives on the menu strip.
  (void)BuildMenuBar(engine, main_window.menu_name, 0);
  return 0;
}

int EnterFullscreenNoDX(Engine& engine, const std::string& device_name) {
  ScreenGeometry& screen = engine.shell->screen;
  RenderModeFlags& render = engine.render.mode;
  const bool gpu = render.gpu_drawing.load() != 0;
  // Requested ahead of the switch and withdrawn below when the switch is refused.
  if (gpu) render.device_reset_request.store(1);
  const int number = MonitorNumberOf(engine, device_name);
  platform::Monitors* monitors = MonitorsOf(engine);
  const int depth = engine.core.system.desktop_bits_per_pixel;
  std::optional<platform::DisplayMode> mode;
  if (monitors != nullptr) {
    for (const platform::DisplayMode& listed : monitors->Modes(number)) {
      // Size and colour depth must match exactly; the first such mode in the list is taken.
      if (listed.width == screen.client.width && listed.height == screen.client.height &&
          listed.bits_per_pixel == depth) {
        mode = listed;
        break;
      }
    }
  }
  platform::FullscreenResult result = platform::FullscreenResult::kRefused;
  if (mode) {
    result = monitors->EnterFullscreen(0, number, mode);
  } else if (monitors != nullptr && screen.client == screen.monitor_size) {
    // The monitor's own size needs no mode change: the window covers the
    // desktop and the engine scales the frame to it.
    result = monitors->EnterFullscreen(0, number, std::nullopt);
    // Set only for the choice of message below: a refusal here is then reported as a refused mode,
    // not as an unsupported size.
    mode = platform::DisplayMode{screen.client.width, screen.client.height, depth, 0};
  }
  if (result == platform::FullscreenResult::kOk) return 0;

  // Copied because RestoreSavedSizes overwrites screen.client, and the message must name the size
  // that was tried.
  const ScreenSize wanted = screen.client;
  if (gpu) render.device_reset_request.store(0);
  screen.fullscreen = 0;
  RestoreDisplayModeNoDX(engine);
  // Back in the window, the frame is again drawn at the sizes it had.
  RestoreSavedSizes(engine);
  if (!mode) {
    ShowMessageF(engine, std::string_view(""),
                 BuiltinText("PC環境が %d x %d 解像度でのフルスクリーンに対応していません。"), wanted.width,
                 wanted.height);
  } else {
    ShowError(engine, kDisplayModeRefusedMessage, StopRun::kNo);
  }
  return -1;
}

// Undoes the display side only, for a refused switch as well as a normal return; the client and
// output sizes are left to RestoreSavedSizes.
int RestoreDisplayModeNoDX(Engine& engine) {
  ScreenGeometry& screen = engine.shell->screen;
  if (platform::Monitors* monitors = MonitorsOf(engine)) monitors->LeaveFullscreen(0);
  // While the engine is quitting, the frame and menu bar are not rebuilt.
  const bool quitting = engine.run.flags.quit.load();
  if (!quitting) SetMainWindowFrame(engine, platform::WindowFrame::kCaption);
  if (screen.scaled != 0) {
    platform::Windows& windows = *engine.platform.windows;
    const WindowRecord& main_window = engine.windows.windows[0];
    // Centred by the logical size, not by the maximised client.
    const platform::ScreenPoint corner =
        platform::CentreInWorkArea(windows.WorkArea(), main_window.width, main_window.height);
    windows.Move(0, corner.x, corner.y);
    windows.Show(0, platform::ShowCommand::kRestore);
  }
  // The menu bar goes back on the main window (the full-screen flag may
  // not be cleared yet).
  if (!quitting) (void)BuildMenuBar(engine, engine.windows.windows[0].menu_name, 0, MenuBarPlace::kWindow);
  return 0;
}

int SwitchToWindowed(Engine& engine) {
  ScreenGeometry& screen = engine.shell->screen;
  // The strip's bar comes off before RestoreDisplayModeNoDX builds one on the window.
  TakeMenuBarOff(engine, platform::kMenuStripHost);
  RestoreDisplayModeNoDX(engine);
  RenderModeFlags& render = engine.render.mode;
  if (render.gpu_drawing.load() != 0) render.device_reset_request.store(1);
  RestoreSavedSizes(engine);
  // Looked up again only after the window has left full screen and may have moved, so the monitor
  // size and the cursor's target match where it now is.
  FindWindowMonitor(engine, 0, nullptr);
  screen.monitor_size = {screen.monitor.width, screen.monitor.height};
  MoveCursorToMonitorCentre(engine);
  return 0;
}

// Changes nothing and answers -1 on every call.
int DisableDwmComposition(Engine& /*engine*/) { return -1; }

}  // namespace qv
