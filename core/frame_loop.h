// One frame of the engine: input, the script task passes, the rendering of
// the four windows, the frame pacer and the paint requests, in a fixed
// order. The main loop runs a frame per turn; in game-thread mode the game
// thread runs them one after another.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

namespace qv {

struct Engine;

// Runs one frame. True when the run must end (the quit flag, or a window
// that could not be rendered).
bool RunFrame(Engine& engine);

// Renders one window's changed layers: the quit flag, or -1 when the
// composition failed.
int RenderWindow(Engine& engine, int window);

// The pacer: sleeps the rest of the frame period. True when the next frame
// is to skip drawing.
bool WaitFrame(Engine& engine);

// The frame period in milliseconds, 16.16 fixed point. A rate below 1 counts
// as 1 frame per second.
uint32_t FramePeriodFixed(int32_t frames_per_second);

// One step of the pacer's clock at time `now`: whether the frame ended in
// time and how long to sleep then, or whether the next frame skips drawing.
// A frame late by 250 ms or more restarts the clock; a frame late by three
// periods or more (and less than 250 ms) asks for a skip when allowed.
struct PacerStep {
  bool on_time = false;
  uint32_t sleep_ms = 0;
  bool skip = false;
};
PacerStep StepFramePacer(FrameClock& clock, uint32_t period_fixed, uint32_t now, bool skipping_allowed);

// The game thread: frames until one asks to end, then the close request.
void GameThreadProc(Engine& engine);
// Starts it in game-thread mode; does nothing otherwise.
void StartGameThread(Engine& engine);

}  // namespace qv
