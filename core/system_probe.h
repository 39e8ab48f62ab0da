// Facts about the system gathered at start-up: the system version code,
// processors and worker threads, the desktop; and the folder write test.
#pragma once

#include <cstdint>
#include <optional>

namespace qv {

struct Engine;

struct SystemFacts {
  uint8_t os_code = 255;     // OsCode: 255 unknown, counts as newer than all
  int processor_count = 1;
  int worker_count = 1;      // 1 to 4
  int desktop_width = 0;
  int desktop_height = 0;
  int desktop_bits_per_pixel = 0;
  int desktop_refresh_rate = -1;  // -1 below 60 Hz or unknown
  int directx_version = 0;   // major version, 0 unknown
  uint32_t timer_period = 1; // ms
  bool folder_read_only = false;
};

// The system version code of a build number: 1-4 Windows 95, 12 and 13 NT,
// 20 and 21 Windows 98, 30 Me, 40 2000, 45 and 50 XP, 60 Server 2003, 65 and
// 70 Vista, 80 Windows 7, 90 Windows 8, 91 Windows 8.1, 255 any other.
uint8_t OsCodeForBuild(uint32_t build);
// The code of the running system; -1 when its version cannot be read.
int GetOsCode(std::optional<uint32_t> build);
// Codes 1 to 19: systems the engine refuses to start on.
constexpr bool IsUnsupportedOsCode(uint8_t code) { return code >= 1 && code <= 19; }

// Workers for a processor count: at least 1, at most 4, or 1 when the
// settings limit them.
int WorkerCountFor(int processor_count, int worker_limit);

// Fills the system facts from the platform. Returns 0.
int ProbeSystem(Engine& engine);

// Creates and removes a temporary file in the project folder; when that
// fails the folder is marked read-only for the script. Returns 0.
int TestFolderWritable(Engine& engine);

// The timer resolution: the host's sleeps are already precise to the
// millisecond, so these only keep the period the engine reports.
void InitTimerResolution(Engine& engine);
void RestoreTimerResolution(Engine& engine);

}  // namespace qv
