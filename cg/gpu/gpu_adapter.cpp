/*
 * Both functions read the same monitor list in the same order, so the number the first returns
 * also indexes the list the second builds: the monitor at index 1 becomes adapter 1.
 */
#include "cg/gpu/gpu_adapter.h"

#include <algorithm>

namespace qv {

uint32_t AdapterForWindow(const std::vector<platform::MonitorInfo>& monitors,
                          const std::optional<platform::Rect>& window) {
  if (!window) return 0;
  // The halves are whole numbers: a window at x 100 and 801 wide has its centre at 100 + 400 =
  // 500.
  const platform::ScreenPoint centre{window->x + window->width / 2, window->y + window->height / 2};
  const std::optional<platform::MonitorInfo> nearest = platform::NearestMonitor(monitors, centre);
  if (!nearest || nearest->device_name.empty()) return 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    if (monitors[i].device_name == nearest->device_name) return static_cast<uint32_t>(i);
  }
  return 0;
}

std::vector<platform::gpu::DisplayMode> AdaptersOfMonitors(const std::vector<platform::MonitorInfo>& monitors) {
  std::vector<platform::gpu::DisplayMode> adapters;
  for (const platform::MonitorInfo& monitor : monitors) {
    platform::gpu::DisplayMode mode;
    // A monitor listed with a zero or negative size still gets a mode of at least 1 by 1.
    mode.width = static_cast<uint32_t>(std::max(monitor.bounds.width, 1));
    mode.height = static_cast<uint32_t>(std::max(monitor.bounds.height, 1));
    adapters.push_back(mode);
  }
  return adapters;
}

}  // namespace qv
