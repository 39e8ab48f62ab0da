/*
 * Two clocks behind one interface. The real one reads the system's monotonic and wall clocks and
 * sleeps for real; the virtual one keeps a single count of elapsed milliseconds, from which both
 * its counter and its date are worked out. Only SleepFrame moves that count, so a thread that
 * waits with Sleep for virtual time to pass depends on another one pacing frames.
 */
#include "platform/clock.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace qv::platform {

namespace {

void SleepMilliseconds(uint32_t ms) {
  // The nanosecond part has to stay below one second: 1500 ms becomes 1 s and 500000000 ns.
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal can end nanosleep early; it then leaves the unslept time in `remaining`, and the loop
  // sleeps just that.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

class RealClock final : public Clock {
 public:
  uint32_t Milliseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so that only the final cast wraps the value.
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);  // the counter wraps at 2^32, as the engine expects
  }

  void Sleep(uint32_t ms) override { SleepMilliseconds(ms); }
  void SleepFrame(uint32_t ms) override { SleepMilliseconds(ms); }

  LocalTime Now() override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    // The reentrant form fills our own `tm`, so threads do not share a static result.
    localtime_r(&now.tv_sec, &local);
    return LocalTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour,        local.tm_min,     local.tm_sec,
                     static_cast<int>(now.tv_nsec / 1000000), local.tm_wday};
  }
};

class VirtualClock final : public Clock {
 public:
  // Just the low 32 bits; the 64-bit count goes on, so the date does not jump back when this
  // wraps.
  uint32_t Milliseconds() override { return static_cast<uint32_t>(elapsed_ms_.load()); }

  // Other threads poll with Sleep while they wait for each other: give them
  // real time to run, but keep virtual time still so runs repeat.
  void Sleep(uint32_t ms) override {
    if (ms == 0) {
      std::this_thread::yield();
    } else {
      // The length asked for is ignored: 1 ms lets other threads run without slowing a virtual
      // run.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  void SleepFrame(uint32_t ms) override { elapsed_ms_.fetch_add(ms); }
  bool IsVirtual() const override { return true; }

  LocalTime Now() override {
    using namespace std::chrono;
    const uint64_t elapsed = elapsed_ms_.load();
    const sys_days start = sys_days{year{2000} / January / 1};
    // Whole days go to the calendar and the rest to the time of day: 90061001 ms is one day and
    // 3661001 ms, which reads as 2000-01-02 01:01:01.001, a Sunday (0).
    const sys_days today = start + days{static_cast<int64_t>(elapsed / 86400000u)};
    const year_month_day date{today};
    const uint64_t in_day = elapsed % 86400000u;
    return LocalTime{static_cast<int>(date.year()),
                     static_cast<int>(static_cast<unsigned>(date.month())),
                     static_cast<int>(static_cast<unsigned>(date.day())),
                     static_cast<int>(in_day / 3600000u),
                     static_cast<int>(in_day / 60000u % 60u),
                     static_cast<int>(in_day / 1000u % 60u),
                     static_cast<int>(in_day % 1000u),
                     static_cast<int>(weekday{today}.c_encoding())};
  }

 private:
  // Atomic, since one thread may pace frames while others read the time.
  std::atomic<uint64_t> elapsed_ms_{0};
};

}  // namespace

std::unique_ptr<Clock> CreateRealClock() { return std::make_unique<RealClock>(); }
std::unique_ptr<Clock> CreateVirtualClock() { return std::make_unique<VirtualClock>(); }

}  // namespace qv::platform
