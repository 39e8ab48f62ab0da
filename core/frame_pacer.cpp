#include "core/frame_pacer.h"

#include <algorithm>

#include "core/engine.h"
#include "core/message_pump.h"

namespace qv {
namespace {

constexpr uint32_t kRestartLateness = 250;
constexpr uint32_t kOneSecondFixed = 65536000;
// How long a game thread that does not sleep (the virtual clock) leaves the
// main thread to take waiting messages.
constexpr int kMessageTurnPolls = 20;

}  // namespace

uint32_t FramePeriodFixed(int32_t frames_per_second) {
  // A script may set a rate of 0; it must not divide by zero.
  return kOneSecondFixed / static_cast<uint32_t>(std::max(frames_per_second, 1));
}

PacerStep StepFramePacer(FrameClock& clock, uint32_t period_fixed, uint32_t now, bool skipping_allowed) {
  clock.time_stamp = now;
  // The fraction of a millisecond is carried to the next frame.
  clock.accumulator = (clock.accumulator & 0xFFFF) + period_fixed;
  const uint32_t ms = clock.accumulator >> 16;
  const uint32_t elapsed = now - clock.reference;
  PacerStep step;
  if (elapsed < ms) {
    step.on_time = true;
    step.sleep_ms = ms - elapsed;
    clock.reference += ms;
    return step;
  }
  uint32_t late = elapsed - ms;
  if (late >= kRestartLateness) {
    late = 0;
    clock.reference = now;
  } else {
    // The next period starts where this one should have ended, so the
    // following frames make the lateness up.
    clock.reference += ms;
  }
  step.skip = skipping_allowed && late >= 3 * ms;
  clock.time_stamp = clock.reference;
  return step;
}

bool WaitFrame(Engine& engine) {
  FrameState& frame = engine.frame;
  platform::Clock& clock = *engine.platform.clock;
  const uint32_t period = FramePeriodFixed(frame.rate.frames_per_second);
  const uint32_t now = clock.Milliseconds();
  engine.run.flags.game_thread_waiting.store(true);
  const PacerStep step = StepFramePacer(frame.clock, period, now, frame.rate.skipping_allowed != 0);
  if (step.on_time) {
    clock.SleepFrame(step.sleep_ms);
    frame.clock.time_stamp = clock.Milliseconds();
  }
  if (engine.run.flags.game_thread_mode.load()) {
    for (int i = 0; i < kMessageTurnPolls && engine.platform.messages->HasMessage(); ++i) clock.Sleep(1);
  }
  LeaveFrameWait(engine);
  return step.skip;
}

void ResetFrameClock(Engine& engine) { engine.frame.clock.reference = engine.platform.clock->Milliseconds(); }

}  // namespace qv
