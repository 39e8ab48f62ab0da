// The window message queue of the engine's main thread, in place of the
// original platform's message queue: the main loop takes messages one at a
// time and hands them to the window procedure. Any thread may post. A back
// end turns its host events (a closed window, a menu choice, focus changes)
// into these messages.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows.h"

namespace qv::platform {

enum class MessageKind : uint8_t {
  kClose,     // WM_CLOSE: the window is asked to close
  kQuit,      // WM_QUIT: the main loop ends; `wparam` is the exit code
  kCommand,   // WM_COMMAND: a menu or popup choice; `wparam` is its command
  kActivate,  // WM_ACTIVATE: `wparam` 0 deactivated, non-zero activated
  kPaint,     // WM_PAINT: the client must be presented again
  kMove,      // WM_MOVE: the window moved; `wparam`, `lparam` its outer top-left corner
  kSize,      // WM_SIZE: `wparam`, `lparam` the new client width and height
  kShowState, // the window was minimised, maximised or restored: `wparam` the ShowState (platform/windows.h)
  // WM_SYSCOMMAND: `wparam` the command (kSc...). `lparam` kSysCommandDone
  // when the host has already carried it out (a window manager that only
  // reports minimising and maximising): a refusal then undoes it.
  kSysCommand,
  kSizing,            // WM_SIZING: `wparam` the edge dragged (kEdge...), `rect` the outer rectangle proposed
  kGetMinMaxInfo,     // WM_GETMINMAXINFO: the host asks for the sizes the user may drag the window to
  kWindowPosChanged,  // WM_WINDOWPOSCHANGED: place, size or show state changed (before kMove and kSize)
  kExitSizeMove,      // WM_EXITSIZEMOVE: the user let go of the frame or caption
  kDestroy,           // WM_DESTROY: the host window is gone
  kActivateApp,       // WM_ACTIVATEAPP: the program gained or lost the foreground
  kEraseBackground,   // WM_ERASEBKGND
  kDisplayChange,     // WM_DISPLAYCHANGE: the desktop's mode changed
  kDropFiles,         // WM_DROPFILES: `files` the host paths, `wparam`, `lparam` the client point
  kTrayNotify,        // the tray icon's callback: `wparam` the icon id, `lparam` the mouse message (kMouse...)
  kKeyDown,           // WM_KEYDOWN: `wparam` the virtual-key code
  kSysKeyDown,        // WM_SYSKEYDOWN: `wparam` the virtual-key code
  kMouseMove,         // WM_MOUSEMOVE: `wparam`, `lparam` the client point
  kLeftButtonDown,    // WM_LBUTTONDOWN: `wparam`, `lparam` the client point
  kLeftButtonUp,      // WM_LBUTTONUP
  kRightButtonDown,   // WM_RBUTTONDOWN
  kMiddleButtonDown,  // WM_MBUTTONDOWN
  kMouseWheel,        // WM_MOUSEWHEEL: `wparam` the delta, 120 a notch away from the user
  kCaptionButtonDown, // WM_NCLBUTTONDOWN: `wparam` the hit-test code (kHit...)
  kCaptionButtonUp,   // WM_NCLBUTTONUP
  kCaptionDoubleClick,// WM_NCLBUTTONDBLCLK: `wparam` the hit-test code
  kCharacter,         // WM_CHAR / WM_IME_CHAR: `wparam` a typed character in CP932 (a double-byte one as lead * 256 + trail)
  kMovieGraphEvent,   // WM_APP + 1: the DirectShow movie player has events waiting (its end)
  kMciNotify,         // MM_MCINOTIFY: the MCI movie device's notification; `wparam` its code
};
// How many kinds there are: the size of a table indexed by kind.
inline constexpr size_t kMessageKindCount = static_cast<size_t>(MessageKind::kMciNotify) + 1;

// Where a close request came from: the engine itself, or the user (the
// window's close box), who may be asked first.
inline constexpr int64_t kCloseFromEngine = 0;
inline constexpr int64_t kCloseFromUser = 1;

// System commands, with the original platform's values (the reset item of
// the system menu is the engine's own 30001).
inline constexpr int64_t kScMinimize = 0xF020;
inline constexpr int64_t kScMaximize = 0xF030;
inline constexpr int64_t kScClose = 0xF060;
inline constexpr int64_t kScRestore = 0xF120;
inline constexpr int64_t kScScreensave = 0xF140;
inline constexpr int64_t kSystemMenuResetSizeItem = 30001;
inline constexpr int64_t kSysCommandDone = 1;

// The edges of a frame drag, as WM_SIZING numbers them.
inline constexpr int64_t kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 3, kEdgeTopLeft = 4, kEdgeTopRight = 5,
                         kEdgeBottom = 6, kEdgeBottomLeft = 7, kEdgeBottomRight = 8;

// Hit-test codes of the non-client messages.
inline constexpr int64_t kHitCaption = 2;

// The tray callback's icon id (its `wparam`) and mouse messages.
inline constexpr int64_t kTrayIconId = 123;
inline constexpr int64_t kMouseLeftDown = 0x0201, kMouseRightUp = 0x0205, kMouseLeftDoubleClick = 0x0203;
inline constexpr int64_t kMouseLeftUp = 0x0202, kMouseRightDown = 0x0204;

// The virtual-key codes the window procedure looks at.
inline constexpr int64_t kVkMenu = 0x12, kVkF10 = 0x79;

struct WindowMessage {
  WindowMessage() = default;
  WindowMessage(MessageKind message_kind, int message_window, int64_t first = 0, int64_t second = 0)
      : kind(message_kind), window(message_window), wparam(first), lparam(second) {}

  MessageKind kind = MessageKind::kClose;
  int window = 0;  // 0 main window, 1..3 sub-windows
  int64_t wparam = 0;
  int64_t lparam = 0;
  // kSizing: the outer rectangle, which the window procedure may change.
  Rect rect{};
  // kDropFiles: the dropped host paths (UTF-8), shared by the copies.
  std::shared_ptr<const std::vector<std::string>> files;
};

class MessageQueue {
 public:
  virtual ~MessageQueue() = default;

  void Post(const WindowMessage& message);
  // Whether a message waits (PeekMessage without removing).
  bool HasMessage();
  // Whether the user's close of the main window waits (a script turn that
  // never yields ends for it).
  bool HasUserClose();
  // The oldest message, or nullopt when none waits.
  std::optional<WindowMessage> Take();

  // The frame step tells the back end that a frame has ended; the headless
  // back end closes the main window as the user would after its frame limit.
  virtual void FrameEnded() {}
  // How many frames have ended (counted by the headless queue only).
  virtual uint64_t FramesEnded() const { return 0; }

 private:
  std::mutex mutex_;
  std::deque<WindowMessage> queue_;
};

// The headless queue: after `frame_limit` frames (QV_FRAMES; 0 never) it
// posts the user's close of the main window, once.
std::unique_ptr<MessageQueue> CreateNullMessageQueue(uint64_t frame_limit);

}  // namespace qv::platform
