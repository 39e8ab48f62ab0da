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

namespace qv::platform {

enum class MessageKind : uint8_t {
  kClose,     // WM_CLOSE: the window is asked to close
  kQuit,      // WM_QUIT: the main loop ends; `wparam` is the exit code
  kCommand,   // WM_COMMAND: a menu or popup choice; `wparam` is its command
  kActivate,  // WM_ACTIVATE: `wparam` 0 deactivated, non-zero activated
  kPaint,     // WM_PAINT: the client must be presented again
  kMove,      // WM_MOVE: the window moved; `wparam`, `lparam` its outer top-left corner
  kSize,      // WM_SIZE: `wparam`, `lparam` the new client width and height
  kShowState, // minimised, maximised or restored: `wparam` the ShowState (platform/windows.h)
  // Keyboard, mouse and joystick messages come with the input state.
};
// How many kinds there are: the size of a table indexed by kind.
inline constexpr size_t kMessageKindCount = static_cast<size_t>(MessageKind::kShowState) + 1;

// Where a close request came from: the engine itself, or the user (the
// window's close box), who may be asked first.
inline constexpr int64_t kCloseFromEngine = 0;
inline constexpr int64_t kCloseFromUser = 1;

struct WindowMessage {
  MessageKind kind = MessageKind::kClose;
  int window = 0;  // 0 main window, 1..3 sub-windows
  int64_t wparam = 0;
  int64_t lparam = 0;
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

 private:
  std::mutex mutex_;
  std::deque<WindowMessage> queue_;
};

// The headless queue: after `frame_limit` frames (QV_FRAMES; 0 never) it
// posts the user's close of the main window, once.
std::unique_ptr<MessageQueue> CreateNullMessageQueue(uint64_t frame_limit);

}  // namespace qv::platform
