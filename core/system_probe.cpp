/*
 * Collects the system facts in the engine's core state and tests whether the project folder
 * accepts new files. ProbeSystem reads the worker limit, so the settings must be loaded before it
 * runs. TestFolderWritable likewise needs the project folder path to be set, with its closing
 * separator, because the file name is appended directly.
 */
#include "core/system_probe.h"

#include <algorithm>
#include <string>

#include "base/format.h"
#include "core/engine.h"
#include "platform/system_info.h"

namespace qv {

uint8_t OsCodeForBuild(uint32_t build) {
  struct BuildCode {
    uint16_t build;
    uint8_t code;
  };
  static constexpr BuildCode kTable[] = {
      {950, 1},   {1111, 2},  {1212, 3},  {1214, 4},  {1057, 12}, {1381, 13}, {1998, 20},
      {2222, 21}, {3000, 30}, {2195, 40}, {2211, 45}, {2223, 45}, {2239, 45}, {2247, 45},
      {2250, 45}, {2257, 45}, {2600, 50}, {3790, 60}, {5219, 65}, {5260, 65}, {5270, 65},
      {5381, 65}, {5384, 65}, {5536, 65}, {5568, 65}, {5600, 65}, {5743, 65}, {6000, 70},
      {6001, 70}, {6002, 70}, {6801, 80}, {7000, 80}, {7100, 80}, {7600, 80}, {8158, 90},
      {8250, 90}, {8375, 90}, {9200, 90}, {9374, 91}, {9600, 91},
  };
  // Only the low 16 bits are compared: 0x040A08AE has the low half 2222 and gives code 21.
  const uint16_t low = static_cast<uint16_t>(build & 0xFFFF);
  for (const BuildCode& entry : kTable) {
    if (entry.build == low) return entry.code;
  }
  // Builds must match exactly, so 9601 ends here although 9600 is listed.
  return 255;
}

int GetOsCode(std::optional<uint32_t> build) { return build ? OsCodeForBuild(*build) : -1; }

int WorkerCountFor(int processor_count, int worker_limit) {
  // The inner max keeps the upper bound at 1 or more, as clamp requires: 8 processors with a limit
  // of 3 give 3 workers, with a limit of 0 they give 1.
  return std::clamp(processor_count, 1, std::max(1, std::min(worker_limit, 4)));
}

int ProbeSystem(Engine& engine) {
  SystemFacts& facts = engine.core.system;
  // An unreadable version, -1, becomes 255 in the byte, the same code as an unknown build.
  facts.os_code = static_cast<uint8_t>(GetOsCode(platform::kReportedSystemBuild));
  // The count is kept in a byte.
  facts.processor_count = platform::ProcessorCount() & 0xFF;
  // A count of 256 was masked to 0 above; the clamp still yields one worker.
  facts.worker_count = WorkerCountFor(facts.processor_count, engine.core.settings.worker_limit);
  const platform::DesktopInfo desktop = engine.platform.display->Desktop();
  facts.desktop_width = desktop.width;
  facts.desktop_height = desktop.height;
  facts.desktop_bits_per_pixel = desktop.bits_per_pixel;
  facts.desktop_refresh_rate = desktop.refresh_rate < 60 ? -1 : desktop.refresh_rate;
  facts.directx_version = platform::kReportedDirectXVersion;
  return 0;
}

int TestFolderWritable(Engine& engine) {
  const platform::FileSystem& files = *engine.platform.files;
  const std::string& folder = engine.core.paths.project_folder;
  // A name of the form "iniXXXX.tmp" that is not taken yet, not even by a
  // dangling link, created as a new file only: the probe must never write
  // through a link into another folder.
  std::string path;
  // Starts at a clock value and wraps after 0xFFFF, trying at most 65536 numbers; 0 is written as
  // 1.
  for (uint32_t unique = engine.platform.clock->Milliseconds() & 0xFFFF, tries = 0; tries < 0x10000;
       ++tries, unique = (unique + 1) & 0xFFFF) {
    path = folder + FormatF(64, "ini%X.tmp", unique == 0 ? 1u : unique);
    if (!files.HasEntry(path)) break;
  }
  auto file = files.Open(path, platform::OpenMode::kCreateNew);
  engine.core.system.folder_read_only = file == nullptr;
  // The handle is closed before the file is removed, since some systems refuse to delete an open
  // file.
  file.reset();
  // Only a file this probe created is removed.
  if (!engine.core.system.folder_read_only) files.RemoveFile(path);
  return 0;
}

void InitTimerResolution(Engine& engine) { engine.core.system.timer_period = 1; }
void RestoreTimerResolution(Engine& engine) {}

}  // namespace qv
