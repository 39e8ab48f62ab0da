// The engine's windows on the host: the main window (index 0) and the three
// sub-windows (1 to 3), addressed by the engine's window index. The engine
// keeps its own window records; this service only makes the host's windows
// look and behave as those records say, puts finished frames into their
// client areas and reports what the user did to them as messages
// (platform/messages.h).
//
// Threads: a back end talks to its host on the main thread only (the thread
// that created the platform). CreatePlatform wraps it so that any thread may
// call; a call from another thread is queued and blocks until the main thread
// serves it in PumpEvents (platform/main_thread_calls.h states the rule that
// keeps this free of deadlocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.h"

namespace qv::platform {

inline constexpr int kEngineWindowCount = 4;

// A rectangle on the desktop or in a client area.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

enum class WindowFrame : uint8_t {
  kPopup,    // no frame, no caption
  kCaption,  // caption with system menu, minimise and maximise boxes
};

struct WindowStyle {
  WindowFrame frame = WindowFrame::kCaption;
  bool resizable = false;     // a sizing frame (caption windows)
  bool maximize_box = true;   // caption windows
  bool topmost = false;       // above every window that is not topmost
  bool tool_window = false;   // no taskbar button
  bool operator==(const WindowStyle&) const = default;
};

struct CreateWindowRequest {
  int client_width = 0;
  int client_height = 0;
  // The outer top-left corner; nullopt centres the window in the work area
  // by its client size (CentreInWorkArea).
  std::optional<ScreenPoint> position;
  WindowStyle style;
  std::string_view title;  // CP932
};

// kUnsupported: the host cannot do it (the rest of the request was applied);
// kFailed: no such window, a bad argument or a host error.
enum class WindowResult : uint8_t { kOk, kUnsupported, kFailed };

enum class ShowCommand : uint8_t { kShow, kHide, kMinimize, kMaximize, kRestore };
enum class ShowState : uint8_t { kNormal, kMinimized, kMaximized };

enum class ZOrder : uint8_t {
  kTopmost,     // always on top
  kNotTopmost,  // no longer always on top; the place in the order stays
  kTop,         // above the other windows of its kind, without activating
  kBottom,      // below every other window
  kBehind,      // directly behind another engine window
};

struct WindowInfo {
  bool exists = false;
  bool visible = false;
  bool active = false;  // has the keyboard focus
  ShowState show_state = ShowState::kNormal;
  WindowStyle style;
  Rect outer;  // desktop coordinates, frame included
  int client_width = 0;
  int client_height = 0;
  // The client's top-left corner on the desktop, where the back end knows
  // it exactly; else ClientOriginOf estimates it from the frame.
  std::optional<ScreenPoint> client_origin;
  std::string title;  // UTF-8, as the host shows it
};

// The frame around the client area: outer size minus client size.
struct FrameSize {
  int width = 0;
  int height = 0;
};
inline FrameSize FrameSizeOf(const WindowInfo& info) {
  return FrameSize{info.outer.width - info.client_width, info.outer.height - info.client_height};
}

// One rectangle of a window shape, in client coordinates; right and bottom
// are exclusive.
struct ShapeRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  bool operator==(const ShapeRect&) const = default;
};

// Pixels in memory: B, G, R, A bytes, rows top-down, `stride` bytes apart.
struct BgraImage {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  ptrdiff_t stride = 0;
};

// A client area read back: B, G, R, A (A always 255: a screen is opaque),
// rows top-down, width x 4 bytes each.
struct ClientPixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;
};

class Windows {
 public:
  virtual ~Windows() = default;

  // Main thread, on every turn of the main loop and inside modal waits:
  // serves the calls other threads queued and turns the host's events into
  // messages.
  virtual void PumpEvents() = 0;

  // Makes the host window of `window`, hidden. False when the index is not
  // 0..3, the window exists already, the size is not positive or the host
  // refuses.
  virtual bool Create(int window, const CreateWindowRequest& request) = 0;
  // Nothing happens for a window that does not exist.
  virtual void Destroy(int window) = 0;

  virtual WindowResult Show(int window, ShowCommand command) = 0;
  // The client keeps its size and the frame follows the style; kUnsupported
  // when the host cannot make part of it (the rest is applied).
  virtual WindowResult SetStyle(int window, const WindowStyle& style) = 0;
  // `other` names the window to stand behind, for ZOrder::kBehind only.
  virtual WindowResult SetZOrder(int window, ZOrder order, int other = 0) = 0;
  // Brings the window to the foreground and gives it the keyboard.
  virtual WindowResult Activate(int window) = 0;
  // Moves the outer top-left corner.
  virtual WindowResult Move(int window, int x, int y) = 0;
  // Gives the client area this size; the outer top-left corner stays.
  virtual WindowResult ResizeClient(int window, int width, int height) = 0;
  virtual WindowResult SetTitle(int window, std::string_view cp932) = 0;
  // The smallest and largest outer sizes the user may drag the window's
  // frame to (the answer to kGetMinMaxInfo); the window itself is not
  // resized. A limit of 0 x 0 leaves that side free.
  virtual WindowResult SetSizeLimits(int window, const FrameSize& min_outer, const FrameSize& max_outer) = 0;
  // Asks for the user's attention `count` times, `timeout_ms` apart (0: the
  // host's pace); a count of 0 stops a flash.
  virtual WindowResult Flash(int window, int count, int timeout_ms) = 0;

  // `exists` is false for an index outside 0..3 or a window not made.
  virtual WindowInfo Info(int window) = 0;
  // The desktop area that windows may use (without task bars and docks).
  virtual Rect WorkArea() = 0;

  // Leaves only these rectangles of the client visible; an empty list hides
  // the whole window. kUnsupported where the host has no shaped windows.
  virtual WindowResult SetShape(int window, std::span<const ShapeRect> rectangles) = 0;
  virtual WindowResult ClearShape(int window) = 0;

  // Copies `source` (a rectangle of `image`) into the client at `destination`,
  // one to one: the host never scales. Parts outside the image or the client
  // are left out. The alpha bytes are not used.
  virtual WindowResult Present(int window, const BgraImage& image, const Rect& source, ScreenPoint destination) = 0;
  // Paints a client rectangle black.
  virtual WindowResult FillBlack(int window, const Rect& area) = 0;
  // The client's current pixels; nullopt when the window does not exist or
  // the host cannot read them.
  virtual std::optional<ClientPixels> ReadClient(int window) = 0;

  // The left button the user holds down over the client now drags the
  // window as by its caption, until it is released (a click on a window's
  // drag layer). kUnsupported where the host cannot hand the drag over.
  virtual WindowResult BeginCaptionDrag(int /*window*/) { return WindowResult::kUnsupported; }
};

}  // namespace qv::platform
