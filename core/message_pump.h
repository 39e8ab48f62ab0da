// The engine side of the window message queue: taking waiting messages and
// handing them to the window procedure. The main loop drains the queue on
// every turn, and so does the pause gate while scripts are paused.
#pragma once

#include <array>

#include "platform/messages.h"

namespace qv {

struct Engine;

// The window procedure as a table indexed by message kind. The pump sits
// low in the engine (the pause gate drains it too), while the answers
// belong to the windows and the presentation above it: the top layer fills
// the table at start-up. A kind without a handler is taken and dropped.
using WindowMessageHandler = void (*)(Engine& engine, const platform::WindowMessage& message);
using WindowMessageTable = std::array<WindowMessageHandler, platform::kMessageKindCount>;

// Takes every waiting message. The quit message clears the running flag
// and stops the draining. In game-thread mode messages are taken only while
// the game thread waits for its next frame and the workers are idle, or
// once the game thread has ended.
void DrainMessages(Engine& engine);

// A stop signal (SIGINT, SIGTERM) that has arrived ends the run as the
// engine's own quit does: the quit flag, then the quit message. True when
// it did.
bool HonourStopSignal(Engine& engine);

// Hands one message of an engine window to its handler in the table.
void DispatchWindowMessage(Engine& engine, const platform::WindowMessage& message);

// The game-thread handshake, as a two-flag mutual exclusion: the main
// thread dispatches only while the game thread waits, and the game thread
// leaves its wait only while no dispatch runs.
bool TryBeginDispatch(Engine& engine);
void EndDispatch(Engine& engine);
void LeaveFrameWait(Engine& engine);

}  // namespace qv
