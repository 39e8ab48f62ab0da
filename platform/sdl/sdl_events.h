// How the host's events reach the engine: SDL's events about the engine's
// windows become the engine's window messages (platform/messages.h).
// Keyboard, mouse and joystick events are not taken here.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/messages.h"
#include "platform/window_geometry.h"

union SDL_Event;

namespace qv::platform {

// The SDL window an event is about, for the kinds of event the engine
// takes; 0 (no SDL window has it) for the others.
uint32_t SdlEventWindowId(const SDL_Event& event);

// The message of an event about engine window `window`, whose frame the
// window manager drew as `frame` (a move reports the outer corner, SDL the
// client's); nullopt when the engine takes nothing from it.
std::optional<WindowMessage> TranslateSdlEvent(const SDL_Event& event, int window, const FrameEdges& frame);

}  // namespace qv::platform
