/*
 * Turns an SDL window event into no, one or two engine messages, listed in the order they are to
 * be handled. SdlEventWindowId names the SDL window, from which a caller can find the engine
 * window number that TranslateSdlEvent puts into its messages. The translation keeps no state of
 * its own: what tells a user's minimise from the engine's lives in the caller's ShowTracking, so
 * one window's events must keep coming with the same object.
 */
#include "platform/sdl/sdl_events.h"

#include <SDL.h>

#include "platform/windows.h"

namespace qv::platform {

namespace {

int64_t SysCommandOf(ShowState state) {
  switch (state) {
    case ShowState::kMinimized: return kScMinimize;
    case ShowState::kMaximized: return kScMaximize;
    case ShowState::kNormal: return kScRestore;
  }
  return kScRestore;
}

// A report equal to `requested` uses the request up and gives the notice alone. With no request, a
// maximise from kNormal gives kSysCommand with kScMaximize, then kShowState. A request for a
// different state stays pending.
std::vector<WindowMessage> ShowStateChanged(int window, ShowState state, ShowTracking& tracking) {
  const ShowState before = tracking.shown;
  tracking.shown = state;
  const WindowMessage notice{MessageKind::kShowState, window, static_cast<int64_t>(state), 0};
  if (tracking.requested == state) {
    tracking.requested.reset();
    return {notice};
  }
  if (state == ShowState::kNormal && before == ShowState::kMinimized) return {notice};
  return {WindowMessage{MessageKind::kSysCommand, window, SysCommandOf(state), kSysCommandDone}, notice};
}

}  // namespace

uint32_t SdlEventWindowId(const SDL_Event& event) {
  // SDL_QUIT follows the close of the last window, which arrived as that
  // window's close message already.
  switch (event.type) {
    case SDL_WINDOWEVENT: return event.window.windowID;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: return event.drop.windowID;
    default: return 0;
  }
}

std::vector<WindowMessage> TranslateSdlEvent(const SDL_Event& event, int window, const FrameEdges& frame,
                                             ShowTracking& tracking) {
  if (event.type != SDL_WINDOWEVENT) return {};
  const SDL_WindowEvent& change = event.window;
  const auto message = [window](MessageKind kind, int64_t wparam = 0, int64_t lparam = 0) {
    return WindowMessage{kind, window, wparam, lparam};
  };
  switch (change.event) {
    // The close box asks; the window procedure decides by the close mode.
    case SDL_WINDOWEVENT_CLOSE: return {message(MessageKind::kSysCommand, kScClose)};
    case SDL_WINDOWEVENT_FOCUS_GAINED: return {message(MessageKind::kActivate, 1)};
    case SDL_WINDOWEVENT_FOCUS_LOST: return {message(MessageKind::kActivate, 0)};
    case SDL_WINDOWEVENT_EXPOSED: return {message(MessageKind::kPaint)};
    case SDL_WINDOWEVENT_MOVED:
      // With the client at x 108 and a left frame edge of 8, the move reports 100.
      return {message(MessageKind::kWindowPosChanged),
              message(MessageKind::kMove, change.data1 - frame.left, change.data2 - frame.top)};
    // SDL sends this for a size change whoever made it. SDL_WINDOWEVENT_RESIZED falls to the
    // default, or a user's resize would arrive twice.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return {message(MessageKind::kWindowPosChanged), message(MessageKind::kSize, change.data1, change.data2)};
    case SDL_WINDOWEVENT_MINIMIZED: return ShowStateChanged(window, ShowState::kMinimized, tracking);
    case SDL_WINDOWEVENT_MAXIMIZED: return ShowStateChanged(window, ShowState::kMaximized, tracking);
    case SDL_WINDOWEVENT_RESTORED: return ShowStateChanged(window, ShowState::kNormal, tracking);
    default: return {};
  }
}

}  // namespace qv::platform
