// Child edit controls of an engine window: a one-line field of CP932 text
// lying over the window's client at a rectangle in client coordinates, as a
// child window would (it keeps that place whatever the window's frame, menu
// bar, scaling or full screen does). The user clicks into it to type, and
// clicks the game to give the keyboard back; the engine sets and reads its
// text and shows or hides its caret.
//
// A control tells its window what happened to it as the window's command
// message (MessageKind::kCommand): the low word of `wparam` is the
// control's id and the high word the notification (kEditNotify...). What
// the user does is posted to the message queue; what the engine's own calls
// cause is returned to the caller, which hands it to the window procedure
// at once, as a sent message would be.
//
// Threads: a back end talks to its host on the main thread only;
// CreateMainThreadEditControls makes it callable from every thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/main_thread_calls.h"
#include "platform/messages.h"
#include "platform/windows.h"

namespace qv::platform {

// The notifications, numbered as the original platform's edit control
// numbers them.
inline constexpr uint16_t kEditNotifySetFocus = 0x0100;
inline constexpr uint16_t kEditNotifyKillFocus = 0x0200;
inline constexpr uint16_t kEditNotifyChange = 0x0300;
inline constexpr uint16_t kEditNotifyUpdate = 0x0400;
inline constexpr uint16_t kEditNotifyMaxText = 0x0501;

// The command message a control's notification reaches its window as.
WindowMessage EditNotificationMessage(int window, int control_id, uint16_t notification);

// 0 is no control.
using EditControlHandle = uint32_t;

struct EditControlRequest {
  int window = 0;
  Rect rect;              // in the window's client coordinates
  std::string_view text;  // CP932, taken whole
  int control_id = 0;     // the id its notifications carry
  // The most bytes the user can type into it (a text set by the engine may
  // be longer); 0 for no limit of its own.
  size_t typing_limit = 0;
};

// What a control is now, for the engine's tests and the transcript.
struct EditControlFacts {
  bool exists = false;
  int window = 0;
  Rect rect;
  std::string text;  // CP932
  bool focused = false;  // the caret shows and typing reaches it
  bool shown = false;
};

class EditControls {
 public:
  virtual ~EditControls() = default;
  // A new control, shown; 0 when it cannot be made (no engine window of
  // that index).
  virtual EditControlHandle Create(const EditControlRequest& request) = 0;
  // The control goes and its window repaints what it covered. Nothing
  // happens for a handle that names no control.
  virtual void Close(EditControlHandle control) = 0;
  // Replaces the text (the caret goes to its start). The notifications
  // this sends the window, in order; none for a handle without a control.
  virtual std::vector<uint16_t> SetText(EditControlHandle control, std::string_view cp932) = 0;
  // The whole text; nullopt for a handle without a control.
  virtual std::optional<std::string> Text(EditControlHandle control) = 0;
  // Gives the control the focus (the caret shows and typing reaches it) or
  // takes it away; the window keeps its own place on the desktop. The
  // notifications this sends, in order.
  virtual std::vector<uint16_t> SetFocus(EditControlHandle control, bool focused) = 0;
  virtual EditControlFacts Facts(EditControlHandle control) = 0;
};

// Any back end's controls made callable from every thread.
std::unique_ptr<EditControls> CreateMainThreadEditControls(std::shared_ptr<EditControls> host,
                                                           std::shared_ptr<MainThreadCalls> calls);

}  // namespace qv::platform
