/*
 * Forwards monitor calls to a host implementation through a main-thread call queue, and answers
 * which monitor lies closest to a point. The wrapper holds no monitor data: it owns the host,
 * shares the queue, and passes arguments and results straight through. The nearest-monitor search
 * works on a list the caller already has, so it needs neither the host nor the queue.
 */
#include "platform/monitors.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qv::platform {

namespace {

// How far a point lies outside a rectangle along one axis (0 inside).
int64_t AxisDistance(int64_t value, int64_t start, int64_t length) {
  // The last point inside is start + length - 1: with start 0 and length 1920, 1919 gives 0 and
  // 1920 gives 1. A length of zero or less counts as 1. The 64-bit arithmetic keeps start + length
  // from overflowing int.
  if (value < start) return start - value;
  const int64_t end = start + std::max<int64_t>(length, 1) - 1;
  return value > end ? value - end : 0;
}

class MainThreadMonitors final : public Monitors {
 public:
  MainThreadMonitors(std::unique_ptr<Monitors> host, std::shared_ptr<MainThreadCalls> calls)
      : host_(std::move(host)), calls_(std::move(calls)) {}

  std::vector<MonitorInfo> List() override {
    return calls_->Ask([&] { return host_->List(); }, std::vector<MonitorInfo>{});
  }
  std::vector<DisplayMode> Modes(int number) override {
    return calls_->Ask([&] { return host_->Modes(number); }, std::vector<DisplayMode>{});
  }
  FullscreenResult EnterFullscreen(int window, int number, const std::optional<DisplayMode>& mode) override {
    return calls_->Ask([&] { return host_->EnterFullscreen(window, number, mode); }, FullscreenResult::kRefused);
  }
  void LeaveFullscreen(int window) override {
    // The lambda refers to this call's own parameter, so it has to run before the method returns.
    calls_->Run([&] { host_->LeaveFullscreen(window); });
  }
  void MoveCursor(ScreenPoint point) override {
    calls_->Run([&] { host_->MoveCursor(point); });
  }

 private:
  std::unique_ptr<Monitors> host_;
  std::shared_ptr<MainThreadCalls> calls_;
};

}  // namespace

std::string MonitorDeviceName(int number) { return "\\\\.\\DISPLAY" + std::to_string(number + 1); }

std::optional<MonitorInfo> NearestMonitor(const std::vector<MonitorInfo>& monitors, ScreenPoint point) {
  std::optional<MonitorInfo> nearest;
  int64_t best = INT64_MAX;
  for (const MonitorInfo& monitor : monitors) {
    const int64_t dx = AxisDistance(point.x, monitor.bounds.x, monitor.bounds.width);
    const int64_t dy = AxisDistance(point.y, monitor.bounds.y, monitor.bounds.height);
    // Squared distances order the same way as real ones, so no root is taken. For an 800x600
    // monitor at the origin, point (802, 603) gives dx 3, dy 4 and distance 25.
    const int64_t distance = dx * dx + dy * dy;
    if (distance < best) {
      best = distance;
      nearest = monitor;
    }
  }
  return nearest;
}

std::unique_ptr<Monitors> CreateMainThreadMonitors(std::unique_ptr<Monitors> host,
                                                   std::shared_ptr<MainThreadCalls> calls) {
  return std::make_unique<MainThreadMonitors>(std::move(host), std::move(calls));
}

}  // namespace qv::platform
