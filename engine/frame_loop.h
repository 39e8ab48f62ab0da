// One frame of the engine: input, the script task passes, the rendering of
// the four windows, the frame pacer and the paint requests, in a fixed
// order. The main loop runs a frame per turn; in game-thread mode the game
// thread runs them one after another.
#pragma once

#include <cstdint>

#include "core/frame_pacer.h"

namespace qv {

struct Engine;

// Runs one frame. True when the run must end (the quit flag, or a window
// that could not be rendered).
bool RunFrame(Engine& engine);

// The game thread: frames until one asks to end, then the close request.
void GameThreadProc(Engine& engine);
// Starts it in game-thread mode; does nothing otherwise.
void StartGameThread(Engine& engine);

}  // namespace qv
