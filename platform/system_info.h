// Facts about the machine.
#pragma once

#include <cstdint>

namespace qv::platform {

// Processors available to this process (at least 1).
int ProcessorCount();

// The build number the engine reports as its system's: the newest system of
// the engine's version table, so that every feature gated on a newer system
// is on.
constexpr uint32_t kReportedSystemBuild = 9600;
// The graphics API version the engine reports.
constexpr int kReportedDirectXVersion = 9;

}  // namespace qv::platform
