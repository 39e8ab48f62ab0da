// Which 3D adapter the device is made on: the one that drives the monitor
// nearest to the main window's centre, as the host numbers its monitors.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/software_gpu/gpu_types.h"
#include "platform/monitors.h"

namespace qv {

// The adapter number of the monitor nearest to the centre of `window`
// (desktop coordinates): the position of the first monitor with that
// monitor's device name. 0 without a window, without monitors or with an
// empty name.
uint32_t AdapterForWindow(const std::vector<platform::MonitorInfo>& monitors,
                          const std::optional<platform::Rect>& window);

// One adapter per monitor, each in the monitor's size, for a 3D system made
// without adapters of its own choosing.
std::vector<platform::gpu::DisplayMode> AdaptersOfMonitors(const std::vector<platform::MonitorInfo>& monitors);

}  // namespace qv
