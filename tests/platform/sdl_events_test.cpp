// SDL's window events as the engine's window messages. The events are made
// by hand: no display is needed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <tuple>
#include <vector>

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

using Brief = std::tuple<MessageKind, int64_t, int64_t>;

std::vector<Brief> Briefs(const std::vector<WindowMessage>& messages) {
  std::vector<Brief> briefs;
  for (const WindowMessage& message : messages) {
    EXPECT_EQ(message.window, kEngineWindow);
    briefs.emplace_back(message.kind, message.wparam, message.lparam);
  }
  return briefs;
}

TEST(SdlEventsTest, WindowEventsBecomeTheEngineMessagesInTheOriginalOrder) {
  // The manager's frame: a move reports the outer corner, SDL the client's.
  const FrameEdges frame{4, 30, 5, 6};
  const auto shown = [](ShowState state) { return static_cast<int64_t>(state); };
  struct Case {
    const char* name;
    SDL_Event event;
    std::vector<Brief> expected;
  };
  const Case cases[] = {
      // The close box asks; the close mode decides.
      {"close box", WindowEvent(SDL_WINDOWEVENT_CLOSE), {{MessageKind::kSysCommand, kScClose, 0}}},
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), {{MessageKind::kActivate, 1, 0}}},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), {{MessageKind::kActivate, 0, 0}}},
      {"exposed", WindowEvent(SDL_WINDOWEVENT_EXPOSED), {{MessageKind::kPaint, 0, 0}}},
      {"moved", WindowEvent(SDL_WINDOWEVENT_MOVED, 104, 130),
       {{MessageKind::kWindowPosChanged, 0, 0}, {MessageKind::kMove, 100, 100}}},
      {"size", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240),
       {{MessageKind::kWindowPosChanged, 0, 0}, {MessageKind::kSize, 320, 240}}},
      // The user's minimise and maximise have happened already: the command
      // comes marked done, so that a refusal undoes it.
      {"minimised", WindowEvent(SDL_WINDOWEVENT_MINIMIZED),
       {{MessageKind::kSysCommand, kScMinimize, kSysCommandDone},
        {MessageKind::kShowState, shown(ShowState::kMinimized), 0}}},
      {"maximised", WindowEvent(SDL_WINDOWEVENT_MAXIMIZED),
       {{MessageKind::kSysCommand, kScMaximize, kSysCommandDone},
        {MessageKind::kShowState, shown(ShowState::kMaximized), 0}}},
      {"restored", WindowEvent(SDL_WINDOWEVENT_RESTORED),
       {{MessageKind::kSysCommand, kScRestore, kSysCommandDone},
        {MessageKind::kShowState, shown(ShowState::kNormal), 0}}},
      // A user's resize also comes as SIZE_CHANGED: one size message, not two.
      {"resized", WindowEvent(SDL_WINDOWEVENT_RESIZED, 320, 240), {}},
      {"shown", WindowEvent(SDL_WINDOWEVENT_SHOWN), {}},
      {"pointer entered", WindowEvent(SDL_WINDOWEVENT_ENTER), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SdlEventWindowId(c.event), kSdlWindowId);
    // A window maximised before, so that a restore is the user's.
    ShowTracking tracking{ShowState::kMaximized, std::nullopt};
    if (c.event.window.event == SDL_WINDOWEVENT_MAXIMIZED) tracking.shown = ShowState::kNormal;
    EXPECT_EQ(Briefs(TranslateSdlEvent(c.event, kEngineWindow, frame, tracking)), c.expected);
  }
}

TEST(SdlEventsTest, ShowStatesTheEngineAskedForOrLeavingMinimisedAreOnlyReported) {
  const auto notice = [](ShowState state) {
    return std::vector<Brief>{{MessageKind::kShowState, static_cast<int64_t>(state), 0}};
  };
  ShowTracking tracking;
  tracking.requested = ShowState::kMaximized;
  EXPECT_EQ(Briefs(TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), kEngineWindow, {}, tracking)),
            notice(ShowState::kMaximized));
  EXPECT_FALSE(tracking.requested.has_value());
  // The user minimises; the taskbar brings the window back.
  EXPECT_EQ(TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_MINIMIZED), kEngineWindow, {}, tracking).front().kind,
            MessageKind::kSysCommand);
  EXPECT_EQ(Briefs(TranslateSdlEvent(WindowEvent(SDL_WINDOWEVENT_RESTORED), kEngineWindow, {}, tracking)),
            notice(ShowState::kNormal));
  EXPECT_EQ(tracking.shown, ShowState::kNormal);
}

TEST(SdlEventsTest, OtherEventsAreNotTaken) {
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = kSdlWindowId;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  for (const SDL_Event& event : {key, quit}) {
    EXPECT_EQ(SdlEventWindowId(event), 0u);
    ShowTracking tracking;
    EXPECT_TRUE(TranslateSdlEvent(event, kEngineWindow, FrameEdges{}, tracking).empty());
  }
}

}  // namespace
}  // namespace qv::platform
