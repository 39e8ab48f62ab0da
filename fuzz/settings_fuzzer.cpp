// libFuzzer target for the settings files "qvcfg.dat" and "qvsfs.dat": any
// bytes, of any length, give settings inside the ranges the engine uses and
// a save folder of one of the four forms, reading nothing outside the input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/engine_settings.h"
#include "core/program_paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  const qv::EngineSettings settings = qv::ParseEngineSettings(file);
  const bool in_range = settings.file_found && (settings.worker_limit == 1 || settings.worker_limit == 4) &&
                        static_cast<int>(settings.scaling_mode) <= 3 && settings.present_filter_taps >= 0 &&
                        settings.present_filter_taps <= 3 && static_cast<int>(settings.movie_player) <= 1 &&
                        (settings.script_setting == 0 || settings.script_setting == 1);
  if (!in_range) __builtin_trap();

  const qv::SaveFolderMode mode = qv::ParseSaveFolderMode(file);
  if (static_cast<int>(mode) > 3) __builtin_trap();
  const std::string folder = qv::BuildSaveFolder(mode, "c:\\users\\app", "c:\\users\\docs");
  if (folder.empty() || folder.back() != '\\') __builtin_trap();
  return 0;
}
