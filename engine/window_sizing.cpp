// The sizing family of the window procedure: the main window's client keeps
// the game's aspect ratio within its monitor while the user drags its frame
// (OnSizing, OnGetMinMaxInfo) and after any size change (OnSize); the
// scaled window follows the maximised client (OnWindowPosChanged); moving
// to another monitor asks for a device reset (OnMoveMonitor). Every change
// of the output size goes through the presentation buffer, which always
// holds the output.
#include <algorithm>
#include <cmath>
#include <string>

#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "core/engine.h"
#include "engine/window_procedure.h"
#include "media/movie/movie_playback.h"
#include "shell/screen_modes.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

using platform::WindowMessage;

// The game's aspect ratio (1 when the height is not above 0).
double AspectRatio(const WindowRecord& main_window) {
  return main_window.height > 0 ? static_cast<double>(main_window.width) / main_window.height : 1.0;
}

// A real size as the window takes it: rounded values are truncated, and a
// value beyond any window (a ratio of a zero side) gives 0, not undefined
// behaviour.
int32_t TruncSide(double value) {
  if (!std::isfinite(value) || value <= 0.0) return 0;
  return static_cast<int32_t>(std::min(value, 1.0e9));
}

bool Windowed(const ScreenGeometry& screen) { return screen.fullscreen == 0 && screen.scaled == 0; }

// The main window's client after a size change, in the game's ratio and
// within the monitor.
ScreenSize AspectFit(double ratio, int32_t available_width, int32_t available_height) {
  const double m = available_height != 0 ? static_cast<double>(available_width) / available_height : 1.0;
  if (m > ratio) return {TruncSide(ratio * available_height + 0.5), available_height};
  return {available_width, TruncSide(available_width / ratio + 0.5)};
}

// Room in the presentation buffer for the largest client the user may drag
// to. The output keeps its size, and the buffer never becomes smaller than
// it (the reallocation reports as any other).
void ReserveForLargestClient(Engine& engine, int32_t width, int32_t height) {
  ScreenGeometry& screen = engine.shell->screen;
  const ScreenSize output = screen.output;
  if (ReallocatePresentationBuffer(engine, std::max(width, output.width), std::max(height, output.height))) {
    screen.output = output;
  }
}

void OnSize(Engine& engine, int window) {
  platform::Windows& windows = *engine.platform.windows;
  const platform::WindowInfo info = windows.Info(window);
  // A minimised window has no client to fit: its sizes stay for the restore.
  if (!info.exists || info.show_state == platform::ShowState::kMinimized) return;
  ScreenGeometry& screen = engine.shell->screen;
  const WindowRecord& record = engine.windows.windows[static_cast<size_t>(window)];
  const platform::FrameSize frame = platform::FrameSizeOf(info);

  if (window != 0 || screen.frame_size_pending != 0 || !Windowed(screen)) {
    // The client keeps its size; a frame that changed thickness moves the
    // corner by half the change, so that the client stays in place.
    int x = info.outer.x;
    int y = info.outer.y;
    if (screen.frame_size_pending != 0 && window == 0) {
      screen.frame_size_pending = 0;
      x += (screen.frame_size.width - frame.width) / 2;
      y += (screen.frame_size.height - frame.height) / 2;
    }
    const ScreenSize client = window == 0 ? screen.client : ScreenSize{record.width, record.height};
    if (x != info.outer.x || y != info.outer.y) windows.Move(window, x, y);
    if (client.width > 0 && client.height > 0) windows.ResizeClient(window, client.width, client.height);
    return;
  }

  const ScreenSize fitted = AspectFit(AspectRatio(record),
                                      std::min(info.outer.width - frame.width, screen.monitor_size.width),
                                      std::min(info.outer.height - frame.height, screen.monitor_size.height));
  // A client without area cannot be given; the sizes stay as they were.
  if (fitted.width <= 0 || fitted.height <= 0) return;
  windows.ResizeClient(0, fitted.width, fitted.height);
  screen.client = fitted;
  ReallocatePresentationBuffer(engine, fitted.width, fitted.height);
}

void OnSizing(Engine& engine, int window, int64_t edge, platform::Rect& rect) {
  if (window != 0) return;
  const platform::FrameSize frame = GetFrameSize(engine, 0);
  const double ratio = AspectRatio(engine.windows.windows[0]);
  const int client_width = rect.width - frame.width;
  const int client_height = rect.height - frame.height;
  const int dx = TruncSide(client_height * ratio + 0.5) - client_width;
  const int dy = TruncSide(client_width / ratio + 0.5) - client_height;
  // Right and bottom grow the size; left and top move the corner out.
  const auto grow_right = [&] { rect.width += dx; };
  const auto grow_bottom = [&] { rect.height += dy; };
  const auto grow_left = [&] {
    rect.x -= dx;
    rect.width += dx;
  };
  const auto grow_top = [&] {
    rect.y -= dy;
    rect.height += dy;
  };
  switch (edge) {
    case platform::kEdgeLeft:
    case platform::kEdgeRight: grow_bottom(); break;
    case platform::kEdgeTop:
    case platform::kEdgeBottom: grow_right(); break;
    case platform::kEdgeTopLeft: dx > 0 ? grow_left() : grow_top(); break;
    case platform::kEdgeTopRight: dx > 0 ? grow_right() : grow_top(); break;
    case platform::kEdgeBottomLeft: dx > 0 ? grow_left() : grow_bottom(); break;
    case platform::kEdgeBottomRight: dx > 0 ? grow_right() : grow_bottom(); break;
    default: break;
  }
}

void OnGetMinMaxInfo(Engine& engine, int window) {
  ScreenGeometry& screen = engine.shell->screen;
  if (window != 0 || !Windowed(screen) || screen.output.width == 0 || screen.output.height == 0) return;
  const WindowRecord& main_window = engine.windows.windows[0];
  const double ratio = AspectRatio(main_window);
  const int32_t monitor_width = screen.monitor_size.width;
  const int32_t monitor_height = screen.monitor_size.height;
  const ScreenSize largest = monitor_width / ratio <= monitor_height
                                 ? ScreenSize{monitor_width, TruncSide(monitor_width / ratio)}
                                 : ScreenSize{TruncSide(monitor_height * ratio), monitor_height};
  const platform::FrameSize frame = GetFrameSize(engine, 0);
  if (frame.width < 0 || frame.height < 0) return;
  // The largest client in the game's ratio bounds the drag. (Taking the
  // smaller of its two sides as its height would hold a tall game below
  // its own size; for a wide game the two agree.)
  const int32_t m = largest.height;
  const int32_t q = std::min(main_window.width, main_window.height) / 4;
  WindowProcedureState& procedure = engine.shell->procedure;
  procedure.min_track = {TruncSide(frame.width + q * ratio), frame.height + q};
  procedure.max_track = {TruncSide(frame.width + ratio * m), frame.height + m};
  engine.platform.windows->SetSizeLimits(0, procedure.min_track, procedure.max_track);
  ReserveForLargestClient(engine, procedure.max_track.width, procedure.max_track.height);
}

void OnWindowPosChanged(Engine& engine, int window) {
  ScreenGeometry& screen = engine.shell->screen;
  if (window != 0 || screen.fullscreen != 0) return;
  WindowProcedureState& procedure = engine.shell->procedure;
  if (procedure.restore_pending != 0) {
    procedure.restore_pending = 0;
    screen.scaled = 0;
    screen.client = procedure.scaled_saved_client;
    const ScreenSize output = procedure.scaled_saved_output;
    procedure.scaled_saved_client = {};
    procedure.scaled_saved_output = {};
    ReallocatePresentationBuffer(engine, output.width, output.height);
    return;
  }
  if (screen.scaled == 0) return;
  const platform::WindowInfo info = engine.platform.windows->Info(0);
  if (!info.exists || info.show_state == platform::ShowState::kMinimized) return;
  if (info.client_width == screen.client.width && info.client_height == screen.client.height) return;
  screen.client = {info.client_width, info.client_height};
  const WindowRecord& main_window = engine.windows.windows[0];
  ResizeScreenBuffer(engine, main_window.width, main_window.height, info.client_width, info.client_height);
}

// The monitor under the main window's centre; a change of monitor makes
// the GPU renderer start again on the new one.
void OnMoveMonitor(Engine& engine, int window) {
  if (window != 0) return;
  ScreenGeometry& screen = engine.shell->screen;
  const int64_t number = FindWindowMonitor(engine, 0, nullptr);
  screen.monitor_size = {screen.monitor.width, screen.monitor.height};
  if (number == screen.monitor_id) return;
  screen.monitor_id = number;
  if (engine.render.mode.gpu_drawing.load() != 0 && Windowed(screen)) {
    engine.render.mode.device_reset_request.store(1);
  }
}

}  // namespace

platform::FrameSize GetFrameSize(Engine& engine, int window) {
  const platform::WindowInfo info = engine.platform.windows->Info(window);
  return info.exists ? platform::FrameSizeOf(info) : platform::FrameSize{};
}

void OnSizeMessage(Engine& engine, const WindowMessage& message) {
  OnSize(engine, message.window);
  // The E-mote players' transforms start over after any size change.
  EmoteResetTransforms(engine);
  if (message.window == 0) PlaceMovieWindow(engine);
  PassOn(engine, message);
}

void OnSizingMessage(Engine& engine, const WindowMessage& message) {
  WindowMessage sized = message;
  OnSizing(engine, message.window, message.wparam, sized.rect);
  PassOn(engine, sized);
}

void OnGetMinMaxInfoMessage(Engine& engine, const WindowMessage& message) { OnGetMinMaxInfo(engine, message.window); }

void OnWindowPosChangedMessage(Engine& engine, const WindowMessage& message) {
  OnWindowPosChanged(engine, message.window);
  if (message.window == 0) PlaceMovieWindow(engine);
}

void OnMoveMessage(Engine& engine, const WindowMessage& message) { OnMoveMonitor(engine, message.window); }

}  // namespace qv
