/*
 * Checks the arithmetic that keeps frames at a steady rate: how long a frame sleeps, when a late
 * one is skipped and when the clock starts anew. StepFramePacer gets the current time as an
 * argument, so most tests run without a real or virtual clock. Each step changes the FrameClock it
 * is given, and the next step depends on the reference and the fraction left there. The last test
 * runs WaitFrame in a whole engine and expects the same pattern of periods.
 */
#include "core/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/engine.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// The milliseconds of successive on-time frames from a fresh clock.
std::vector<uint32_t> Periods(int32_t frames_per_second, int count) {
  FrameClock clock;
  std::vector<uint32_t> periods;
  for (int i = 0; i < count; ++i) {
    // Passing the clock's own reference as the current time means that no time has gone by, so the
    // sleep equals the whole period.
    const PacerStep step = StepFramePacer(clock, FramePeriodFixed(frames_per_second), clock.reference, true);
    EXPECT_TRUE(step.on_time);
    periods.push_back(step.sleep_ms);
  }
  return periods;
}

// Periods are milliseconds times 65536. At 60 frames per second that is 1092266, or 16 ms and a
// fraction of 43690. The fraction adds up: 43690 gives 16, 87380 gives 17 and leaves 21844, and
// 65534 just misses the next millisecond, so the third frame is 16 again.
TEST(FramePacerTest, CarriesTheFractionOfAMillisecondFromFrameToFrame) {
  EXPECT_EQ(Periods(60, 9), (std::vector<uint32_t>{16, 17, 16, 17, 17, 16, 17, 17, 16}));
  EXPECT_EQ(Periods(30, 7), (std::vector<uint32_t>{33, 33, 33, 34, 33, 33, 34}));
  EXPECT_EQ(Periods(1000, 3), (std::vector<uint32_t>{1, 1, 1}));
  // A rate of 0 (or below) runs at one frame per second instead of dividing
  // by zero.
  EXPECT_EQ(FramePeriodFixed(0), 65536000u);
  EXPECT_EQ(FramePeriodFixed(-5), 65536000u);
  EXPECT_EQ(Periods(0, 2), (std::vector<uint32_t>{1000, 1000}));
}

// Skipping starts at three periods of lateness, 48 ms for a 16 ms frame and 51 ms for a 17 ms one.
// From 250 ms on the clock restarts and nothing is skipped.
TEST(FramePacerTest, LateFramesSkipOrRestartTheClock) {
  struct Case {
    const char* name;
    uint32_t accumulator_fraction;  // picks a 16 or 17 ms period
    uint32_t late;
    bool skipping_allowed;
    bool skip;
    bool restarted;
  };
  const Case cases[] = {
      {"40 ms late at 16 ms: no skip", 0, 40, true, false, false},
      {"47 ms late at 16 ms: no skip", 0, 47, true, false, false},
      {"48 ms late at 16 ms: skip", 0, 48, true, true, false},
      {"55 ms late at 16 ms: skip", 0, 55, true, true, false},
      {"50 ms late at 17 ms: no skip", 43690, 50, true, false, false},
      {"51 ms late at 17 ms: skip", 43690, 51, true, true, false},
      {"55 ms late, skipping off", 0, 55, false, false, false},
      {"249 ms late: skip", 0, 249, true, true, false},
      {"250 ms late: restart without skip", 0, 250, true, false, true},
      {"300 ms late: restart without skip", 0, 300, true, false, true},
  };
  for (const Case& c : cases) {
    FrameClock clock;
    clock.accumulator = c.accumulator_fraction;
    clock.reference = 5000;
    // Repeats the pacer's own sum to learn this frame's length: a fraction of 43690 added to
    // 1092266 gives 1135956, which is 17 ms after the shift, while 0 gives 16.
    const uint32_t ms = (c.accumulator_fraction + FramePeriodFixed(60)) >> 16;
    const uint32_t now = 5000 + ms + c.late;
    const PacerStep step = StepFramePacer(clock, FramePeriodFixed(60), now, c.skipping_allowed);
    EXPECT_FALSE(step.on_time) << c.name;
    EXPECT_EQ(step.skip, c.skip) << c.name;
    // A late frame's next period starts where this one should have ended,
    // so the following frames make up the lateness; a restart starts anew.
    EXPECT_EQ(clock.reference, c.restarted ? now : 5000 + ms) << c.name;
    EXPECT_EQ(clock.time_stamp, clock.reference) << c.name;
  }
}

// Of the 16 ms period 10 have passed, so 6 are left. The reference moves to the period's end at
// 116, not to the 110 at which the step was made.
TEST(FramePacerTest, AnOnTimeFrameSleepsTheRestOfItsPeriod) {
  FrameClock clock;
  clock.reference = 100;
  const PacerStep step = StepFramePacer(clock, FramePeriodFixed(60), 110, true);
  EXPECT_TRUE(step.on_time);
  EXPECT_EQ(step.sleep_ms, 6u);
  EXPECT_FALSE(step.skip);
  EXPECT_EQ(clock.reference, 116u);
}

// The times are the running sums of the 60 frames per second periods: 16, then 16 + 17 = 33, then
// 49. The waiting flag must be down again after the last wait.
TEST(FramePacerTest, UnderTheVirtualClockTimeAdvancesOnePeriodPerFrame) {
  test::EngineFixture fixture;
  Engine& engine = fixture.engine();
  std::vector<uint32_t> times;
  for (int i = 0; i < 9; ++i) {
    EXPECT_FALSE(WaitFrame(engine));
    times.push_back(fixture.platform().clock->Milliseconds());
    EXPECT_EQ(engine.frame.clock.time_stamp, times.back());
  }
  EXPECT_EQ(times, (std::vector<uint32_t>{16, 33, 49, 66, 83, 99, 116, 133, 149}));
  EXPECT_FALSE(engine.run.flags.game_thread_waiting);
}

}  // namespace
}  // namespace qv
