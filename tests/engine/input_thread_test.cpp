// The input step in game-thread mode: the main thread polls the devices
// while the game thread steps the frames; the hand-over between them is
// locked (run under ThreadSanitizer too). The frame in which an event
// arrives may differ by one from a run on the main thread, so the checks
// are on what the script saw, not on frame numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/engine/input_run.h"

namespace qv::test {
namespace {

using InputThreadTest = InputRun;

// Whether the counters show one hold of about `frames` frames (one more or
// less: the game thread may start a frame before the main thread has
// polled the event that was due): 1, 2, ... n, then -1, -2, ... to the end.
::testing::AssertionResult OneHold(const std::vector<int64_t>& counters, int64_t frames) {
  const auto press = std::find(counters.begin(), counters.end(), 1);
  if (press == counters.end()) return ::testing::AssertionFailure() << "no press";
  int64_t held = 0;
  auto at = press;
  for (; at != counters.end() && *at > 0; ++at) {
    if (*at != ++held) return ::testing::AssertionFailure() << "a held count skips at " << held;
  }
  if (held < frames - 1 || held > frames + 1) return ::testing::AssertionFailure() << "held " << held << " frames";
  for (int64_t released = -1; at != counters.end(); ++at, --released) {
    if (*at != released) return ::testing::AssertionFailure() << "the release counts " << *at;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(InputThreadTest, KeysClicksAndThePointerReachTheGameThread) {
  RunPlan plan;
  plan.game_thread = true;
  plan.frames = 30;
  plan.probes = {KeyCounter(0x41), PressCount(0x41), KeyCounter(1), CursorX()};
  plan.events = "5 mouse move 100 120\n8 key down 0x41\n11 key up 0x41\n14 mouse down left\n16 mouse up left\n"
                "18 wheel 120";
  ASSERT_TRUE(Run(plan));
  const std::vector<int64_t> key = Recorded(0, 1, 25);
  EXPECT_TRUE(OneHold(key, 3)) << ::testing::PrintToString(key);
  EXPECT_EQ(Recorded(1, 25, 25)[0], 1);
  const std::vector<int64_t> button = Recorded(2, 1, 25);
  EXPECT_TRUE(OneHold(button, 2)) << ::testing::PrintToString(button);
  EXPECT_EQ(Recorded(3, 25, 25)[0], 100);
}

}  // namespace
}  // namespace qv::test
