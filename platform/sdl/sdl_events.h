// How the host's events reach the engine: SDL's events about the engine's
// windows become the engine's window messages (platform/messages.h), in the
// order the original platform sends them: a position change before its
// move or size, a system command before the minimise or maximise it asks
// for. Keyboard, mouse and joystick events are the input's (sdl_input.h).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/messages.h"
#include "platform/window_geometry.h"

union SDL_Event;

namespace qv::platform {

// The SDL window an event is about, for the kinds of event the engine
// takes; 0 (no SDL window has it) for the others.
uint32_t SdlEventWindowId(const SDL_Event& event);

// The show state of a window as the back end knows it: the state last
// reported, and the one the engine asked for and has not seen reported yet.
struct ShowTracking {
  ShowState shown = ShowState::kNormal;
  std::optional<ShowState> requested;
};

// The messages of an event about engine window `window`, whose frame the
// window manager drew as `frame` (a move reports the outer corner, SDL the
// client's); none when the engine takes nothing from it. A minimise,
// maximise or restore the engine did not ask for was the user's: the
// window manager has carried it out already, so it becomes the system
// command marked kSysCommandDone (a refusal undoes it); a restore out of
// the minimised state is only reported. `tracking` follows the event.
std::vector<WindowMessage> TranslateSdlEvent(const SDL_Event& event, int window, const FrameEdges& frame,
                                             ShowTracking& tracking);

}  // namespace qv::platform
