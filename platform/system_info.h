// Facts about the machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qv::platform {

// Processors available to this process (at least 1).
int ProcessorCount();

// Physical memory as the engine reports it: 32-bit byte counts (larger
// amounts read as 0xFFFFFFFF) and the load in percent.
struct MemoryStatus {
  uint32_t total_bytes = 0;
  uint32_t available_bytes = 0;
  uint32_t load_percent = 0;
};
MemoryStatus ReadMemoryStatus();

// Whether the user runs with the system's full rights (the superuser).
bool UserIsAdministrator();

// The bytes the user may still write on the file system that holds the host
// path (or its nearest existing folder above it); nullopt when none can be
// asked.
std::optional<uint64_t> FreeBytesForUser(const std::string& host_path);

// The user's configuration folder as a host path ($XDG_CONFIG_HOME when it
// is absolute, else ~/.config), without creating it.
std::string HostConfigFolder();

// The build number the engine reports as its system's: the newest system of
// the engine's version table, so that every feature gated on a newer system
// is on.
constexpr uint32_t kReportedSystemBuild = 9600;
// The graphics API version the engine reports.
constexpr int kReportedDirectXVersion = 9;

}  // namespace qv::platform
