// The frame pacer: a 16.16 fixed-point millisecond clock that keeps the
// frame rate, sleeps the rest of each frame period and asks for a skipped
// drawing when frames fall behind.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

namespace qv {

struct Engine;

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

// Restarts the current frame period now, so that a long load (an image, a
// save) does not count as lateness.
void ResetFrameClock(Engine& engine);

}  // namespace qv
