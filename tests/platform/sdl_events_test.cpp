// SDL's window events as the engine's window messages. The events are made
// by hand: no display is needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>

#include "platform/sdl/sdl_events.h"
#include "platform/windows.h"

namespace qv::platform {
namespace {

constexpr Uint32 kSdlWindowId = 7;
constexpr int kEngineWindow = 2;

SDL_Event WindowEvent(SDL_WindowEventID kind, Sint32 data1 = 0, Sint32 data2 = 0) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = kSdlWindowId;
  event.window.event = static_cast<Uint8>(kind);
  event.window.data1 = data1;
  event.window.data2 = data2;
  return event;
}

TEST(SdlEventsTest, WindowEventsBecomeTheEngineMessages) {
  // The manager's frame: a move reports the outer corner, SDL the client's.
  const FrameEdges frame{4, 30, 5, 6};
  const auto shown = [](ShowState state) { return static_cast<int64_t>(state); };
  struct Case {
    const char* name;
    SDL_Event event;
    std::optional<WindowMessage> expected;
  };
  const Case cases[] = {
      {"close box", WindowEvent(SDL_WINDOWEVENT_CLOSE), WindowMessage{MessageKind::kClose, 0, 0, kCloseFromUser}},
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WindowMessage{MessageKind::kActivate, 0, 1, 0}},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), WindowMessage{MessageKind::kActivate, 0, 0, 0}},
      {"exposed", WindowEvent(SDL_WINDOWEVENT_EXPOSED), WindowMessage{MessageKind::kPaint, 0, 0, 0}},
      {"moved", WindowEvent(SDL_WINDOWEVENT_MOVED, 104, 130), WindowMessage{MessageKind::kMove, 0, 100, 100}},
      {"size", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240), WindowMessage{MessageKind::kSize, 0, 320, 240}},
      {"minimised", WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
       WindowMessage{MessageKind::kShowState, 0, shown(ShowState::kMinimized), 0}},
      {"maximised", WindowEvent(SDL_WINDOWEVENT_MAXIMIZED),
       WindowMessage{MessageKind::kShowState, 0, shown(ShowState::kMaximized), 0}},
      {"restored", WindowEvent(SDL_WINDOWEVENT_RESTORED),
       WindowMessage{MessageKind::kShowState, 0, shown(ShowState::kNormal), 0}},
      // A user's resize also comes as SIZE_CHANGED: one size message, not two.
      {"resized", WindowEvent(SDL_WINDOWEVENT_RESIZED, 320, 240), std::nullopt},
      {"shown", WindowEvent(SDL_WINDOWEVENT_SHOWN), std::nullopt},
      {"pointer entered", WindowEvent(SDL_WINDOWEVENT_ENTER), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SdlEventWindowId(c.event), kSdlWindowId);
    const std::optional<WindowMessage> message = TranslateSdlEvent(c.event, kEngineWindow, frame);
    ASSERT_EQ(message.has_value(), c.expected.has_value());
    if (!message) continue;
    EXPECT_EQ(std::tie(message->kind, message->window, message->wparam, message->lparam),
              std::make_tuple(c.expected->kind, kEngineWindow, c.expected->wparam, c.expected->lparam));
  }
}

TEST(SdlEventsTest, OtherEventsAreNotTaken) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = kSdlWindowId;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  for (const SDL_Event& event : {key, quit}) {
    EXPECT_EQ(SdlEventWindowId(event), 0u);
    EXPECT_FALSE(TranslateSdlEvent(event, kEngineWindow, FrameEdges{}).has_value());
  }
}

}  // namespace
}  // namespace qv::platform
