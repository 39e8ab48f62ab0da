/*
 * Reads two small binary files of little-endian 32-bit values and turns them into engine settings
 * and the save folder's location. The parse functions work on bytes alone, while the load
 * functions fetch the file and store the result in the engine. The program folder must be known
 * before either load, and LoadSaveFolderSetting also needs the application data and documents
 * folders. EnsureSaveFolder comes after it, since it creates the path built there.
 */
#include "core/engine_settings.h"

#include <array>
#include <string>

#include "base/bytes.h"
#include "core/engine.h"
#include "core/program_paths.h"

namespace qv {
namespace {

using SettingsValues = std::array<int32_t, EngineSettings::kValueCount>;

// The values of a file, zero where the file is short.
SettingsValues ReadValues(std::span<const uint8_t> file) {
  SettingsValues values{};
  // Only whole values are taken: a file of 10 bytes fills the first two, and its last 2 bytes are
  // dropped.
  for (size_t i = 0; i < values.size() && (i + 1) * 4 <= file.size(); ++i) {
    values[i] = LoadI32Le(file.data() + i * 4);
  }
  return values;
}

bool IsFlag(int32_t value) { return value == 0 || value == 1; }

// Up to the first 128 bytes of a settings file in the program folder;
// nullopt when the file is missing or cannot be read.
std::optional<std::vector<uint8_t>> ReadSettingsFile(const Engine& engine, const char* name) {
  const platform::FileSystem& files = *engine.platform.files;
  std::string path = engine.core.paths.program_folder + name;
  if (!files.IsFile(path)) return std::nullopt;
  auto file = files.Open(path, platform::OpenMode::kRead);
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes(EngineSettings::kFileSize);
  size_t total = 0;
  // A read may return less than asked, so it repeats until the buffer is full or a read gives
  // nothing.
  while (total < bytes.size()) {
    size_t got = file->Read(bytes.data() + total, bytes.size() - total);
    if (got == 0) break;
    total += got;
  }
  bytes.resize(total);
  return bytes;
}

}  // namespace

EngineSettings ParseEngineSettings(std::optional<std::span<const uint8_t>> file) {
  EngineSettings settings;
  if (!file) return settings;
  const SettingsValues v = ReadValues(*file);
  // From here on a short file differs from a missing one: absent values read as 0, which passes
  // the checks below and replaces the defaults. Values outside their range keep the default.
  settings.file_found = true;

  if (IsFlag(v[0])) settings.movie_player = static_cast<MoviePlayer>(v[0]);
  if (IsFlag(v[2])) settings.allow_sse = v[2] == 1;
  if (IsFlag(v[3])) settings.allow_sse2 = v[3] == 1;
  // No range check here: 0 gives one worker and every other value, even a negative one, gives
  // four.
  settings.worker_limit = v[4] == 0 ? 1 : 4;
  // Stored the other way round: 0 in the file switches the mode on.
  if (IsFlag(v[6])) settings.same_aspect_mode = v[6] == 0;
  if (v[7] >= 0 && v[7] <= 3) {
    static constexpr ScalingMode kModes[] = {ScalingMode::kFit, ScalingMode::kFill, ScalingMode::kStretch,
                                             ScalingMode::kNone};
    settings.scaling_mode = kModes[v[7]];
  }
  if (v[8] >= 0 && v[8] <= 3) {
    // The file counts down: 0 gives 3 taps, 2 gives 1, and 3 gives 0 taps with bilinear
    // presentation off.
    settings.present_filter_taps = 3 - v[8];
    settings.bilinear_presentation = v[8] != 3;
  }
  if (IsFlag(v[9])) settings.caption_double_click_to_script = v[9] == 1;
  if (IsFlag(v[10])) settings.script_setting = v[10];
  if (IsFlag(v[12])) settings.no_hardware_vertex_processing = v[12] == 1;
  if (IsFlag(v[13])) settings.texture_format = v[13] == 1 ? TextureFormat::kA4R4G4B4 : TextureFormat::kA8R8G8B8;
  if (IsFlag(v[14])) settings.dither_textures = v[14] == 1;
  if (IsFlag(v[22])) settings.disable_desktop_composition = v[22] == 1;

  // These do not come from the file, but they are set only when one was found; without it the
  // defaults of EngineSettings stay.
  settings.texture_tile_max_width = 512;
  settings.texture_tile_max_height = 256;
  settings.texture_mag_filter = 1;
  settings.texture_min_filter = 1;
  settings.texture_mip_filter = 0;
  settings.texture_mip_levels = 0;
  return settings;
}

SaveFolderMode ParseSaveFolderMode(std::optional<std::span<const uint8_t>> file) {
  if (!file) return SaveFolderMode::kProgramFolder;
  const int32_t mode = ReadValues(*file)[21];
  return mode >= 0 && mode <= 3 ? static_cast<SaveFolderMode>(mode) : SaveFolderMode::kProgramFolder;
}

int LoadEngineSettings(Engine& engine) {
  auto file = ReadSettingsFile(engine, "qvcfg.dat");
  // A missing or unreadable file is no error: the defaults are stored and the result is still 0.
  engine.core.settings =
      file ? ParseEngineSettings(std::span<const uint8_t>(*file)) : ParseEngineSettings(std::nullopt);
  return 0;
}

int LoadSaveFolderSetting(Engine& engine) {
  auto file = ReadSettingsFile(engine, "qvsfs.dat");
  engine.core.save_folder_mode =
      file ? ParseSaveFolderMode(std::span<const uint8_t>(*file)) : ParseSaveFolderMode(std::nullopt);
  ProgramPaths& paths = engine.core.paths;
  // Rebuilt even when the file is missing, so the save folder always follows the mode just stored.
  paths.save_folder = BuildSaveFolder(engine.core.save_folder_mode, paths.app_data_folder, paths.documents_folder);
  return 0;
}

bool EnsureSaveFolder(Engine& engine) {
  return engine.platform.files->CreateDirectoryChain(engine.core.paths.save_folder);
}

}  // namespace qv
