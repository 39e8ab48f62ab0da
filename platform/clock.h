// Time for the engine: a millisecond counter on the scale of the engine's
// frame timer, sleeping, and the local date and time.
#pragma once

#include <cstdint>
#include <memory>

namespace qv::platform {

struct LocalTime {
  int year, month, day, hour, minute, second, millisecond;
  int day_of_week;  // 0 Sunday .. 6 Saturday
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a free-running counter that wraps at 2^32.
  virtual uint32_t Milliseconds() = 0;
  // Sleeps the calling thread (polling loops, waits for other threads).
  // The virtual clock does not advance here.
  virtual void Sleep(uint32_t ms) = 0;
  // The frame pacer's sleep for the rest of a frame period. The virtual
  // clock advances by exactly `ms` and returns at once.
  virtual void SleepFrame(uint32_t ms) = 0;
  virtual LocalTime Now() = 0;
  // True for the virtual clock: time moves only with the frames, so
  // threads that follow time (the sound thread) step with the frames too.
  virtual bool IsVirtual() const { return false; }
};

// The real clock: a monotonic millisecond counter and the host's local time.
std::unique_ptr<Clock> CreateRealClock();
// The clock of QV_CLOCK=virtual: time moves only when the frame pacer sleeps,
// so a run repeats exactly. Its local time starts at 2000-01-01 00:00:00.
std::unique_ptr<Clock> CreateVirtualClock();

}  // namespace qv::platform
