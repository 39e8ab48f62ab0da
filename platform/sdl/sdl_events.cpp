#include "platform/sdl/sdl_events.h"

#include <SDL.h>

#include "platform/windows.h"

namespace qv::platform {

uint32_t SdlEventWindowId(const SDL_Event& event) {
  // SDL_QUIT follows the close of the last window, which arrived as that
  // window's close message already.
  return event.type == SDL_WINDOWEVENT ? event.window.windowID : 0;
}

std::optional<WindowMessage> TranslateSdlEvent(const SDL_Event& event, int window, const FrameEdges& frame) {
  if (event.type != SDL_WINDOWEVENT) return std::nullopt;
  const SDL_WindowEvent& change = event.window;
  const auto message = [window](MessageKind kind, int64_t wparam = 0, int64_t lparam = 0) {
    return std::optional<WindowMessage>(WindowMessage{kind, window, wparam, lparam});
  };
  switch (change.event) {
    case SDL_WINDOWEVENT_CLOSE: return message(MessageKind::kClose, 0, kCloseFromUser);
    case SDL_WINDOWEVENT_FOCUS_GAINED: return message(MessageKind::kActivate, 1);
    case SDL_WINDOWEVENT_FOCUS_LOST: return message(MessageKind::kActivate, 0);
    case SDL_WINDOWEVENT_EXPOSED: return message(MessageKind::kPaint);
    case SDL_WINDOWEVENT_MOVED:
      return message(MessageKind::kMove, change.data1 - frame.left, change.data2 - frame.top);
    case SDL_WINDOWEVENT_SIZE_CHANGED: return message(MessageKind::kSize, change.data1, change.data2);
    case SDL_WINDOWEVENT_MINIMIZED:
      return message(MessageKind::kShowState, static_cast<int64_t>(ShowState::kMinimized));
    case SDL_WINDOWEVENT_MAXIMIZED:
      return message(MessageKind::kShowState, static_cast<int64_t>(ShowState::kMaximized));
    case SDL_WINDOWEVENT_RESTORED:
      return message(MessageKind::kShowState, static_cast<int64_t>(ShowState::kNormal));
    default: return std::nullopt;
  }
}

}  // namespace qv::platform
