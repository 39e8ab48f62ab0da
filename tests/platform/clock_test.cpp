// The real and the virtual clock.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/clock.h"

namespace qv::platform {
namespace {

// Holds the virtual clock to exact values and the real one to ranges, since its readings depend on
// the machine. The virtual tests advance a new clock with SleepFrame, then compare its counter or
// its date. Dates are compared field by field, so a failure names the field that differs; weekdays
// count from 0 for Sunday.
struct Expected {
  int year, month, day, hour, minute, second, millisecond, day_of_week;
};

void ExpectLocalTime(const LocalTime& t, const Expected& e) {
  EXPECT_EQ(t.year, e.year);
  EXPECT_EQ(t.month, e.month);
  EXPECT_EQ(t.day, e.day);
  EXPECT_EQ(t.hour, e.hour);
  EXPECT_EQ(t.minute, e.minute);
  EXPECT_EQ(t.second, e.second);
  EXPECT_EQ(t.millisecond, e.millisecond);
  EXPECT_EQ(t.day_of_week, e.day_of_week);
}

TEST(VirtualClockTest, MovesOnlyWhenTheFramePacerSleeps) {
  auto clock = CreateVirtualClock();
  EXPECT_EQ(clock->Milliseconds(), 0u);
  clock->Sleep(5);
  clock->Sleep(0);
  EXPECT_EQ(clock->Milliseconds(), 0u);
  clock->SleepFrame(16);
  clock->SleepFrame(17);
  EXPECT_EQ(clock->Milliseconds(), 33u);
  clock->Sleep(20);
  EXPECT_EQ(clock->Milliseconds(), 33u);
}

TEST(VirtualClockTest, LocalTimeFollowsFromNewYear2000) {
  auto clock = CreateVirtualClock();
  ExpectLocalTime(clock->Now(), {2000, 1, 1, 0, 0, 0, 0, 6});  // a Saturday
  struct Step {
    uint32_t advance_ms;
    Expected now;
  };
  // The steps add up on one clock, so their order matters. 3723004 ms is 1:02:03.004; the fourth
  // step, 86400000 - 3723005, therefore stops one millisecond before midnight and the last crosses
  // into March.
  const Step steps[] = {
      {86400000u + 3723004u, {2000, 1, 2, 1, 2, 3, 4, 0}},
      {29u * 86400000u, {2000, 1, 31, 1, 2, 3, 4, 1}},
      {29u * 86400000u, {2000, 2, 29, 1, 2, 3, 4, 2}},  // 2000 is a leap year
      {86400000u - 3723005u, {2000, 2, 29, 23, 59, 59, 999, 2}},
      {1u, {2000, 3, 1, 0, 0, 0, 0, 3}},
  };
  for (const Step& step : steps) {
    clock->SleepFrame(step.advance_ms);
    ExpectLocalTime(clock->Now(), step.now);
  }
}

TEST(VirtualClockTest, CounterWrapsButTheDateGoesOn) {
  auto clock = CreateVirtualClock();
  // One call can carry at most UINT32_MAX, and the second takes the 32-bit counter past its end:
  // the sum modulo 2^32 is 2^32 - 2.
  clock->SleepFrame(UINT32_MAX);
  clock->SleepFrame(UINT32_MAX);
  EXPECT_EQ(clock->Milliseconds(), UINT32_MAX - 1);
  // 2 * (2^32 - 1) ms = 99 days 10:05:34.590 after the start.
  ExpectLocalTime(clock->Now(), {2000, 4, 9, 10, 5, 34, 590, 0});
}

TEST(RealClockTest, MovesForwardAndTellsThePresent) {
  auto clock = CreateRealClock();
  const uint32_t start = clock->Milliseconds();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (clock->Milliseconds() == start && std::chrono::steady_clock::now() < deadline) clock->Sleep(1);
  // The unsigned difference holds across a wrap: from 0xFFFFFFFF to 0 gives 1. A step back by 1
  // would give 0xFFFFFFFF, which the next check's half-range bound rejects.
  EXPECT_GT(static_cast<uint32_t>(clock->Milliseconds() - start), 0u);
  EXPECT_LT(static_cast<uint32_t>(clock->Milliseconds() - start), 0x80000000u);

  LocalTime now = clock->Now();
  EXPECT_GE(now.year, 2024);
  EXPECT_TRUE(now.month >= 1 && now.month <= 12);
  EXPECT_TRUE(now.day >= 1 && now.day <= 31);
  EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
  EXPECT_TRUE(now.day_of_week >= 0 && now.day_of_week <= 6);
}

}  // namespace
}  // namespace qv::platform
