// The engine side of the window message queue: taking waiting messages and
// handing them to the window procedure. The main loop drains the queue on
// every turn, and so does the pause gate while scripts are paused.
#pragma once

#include "platform/messages.h"

namespace qv {

struct Engine;

// Takes every waiting message. The quit message clears the running flag
// and stops the draining. In game-thread mode messages are taken only while
// the game thread waits for its next frame and the workers are idle, or
// once the game thread has ended.
void DrainMessages(Engine& engine);

// The window procedure's part that this build has: closing the main window
// ends the run, activation follows the main window's active byte.
void DispatchWindowMessage(Engine& engine, const platform::WindowMessage& message);

// The game-thread handshake, as a two-flag mutual exclusion: the main
// thread dispatches only while the game thread waits, and the game thread
// leaves its wait only while no dispatch runs.
bool TryBeginDispatch(Engine& engine);
void EndDispatch(Engine& engine);
void LeaveFrameWait(Engine& engine);

}  // namespace qv
