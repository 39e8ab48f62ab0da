// The engine settings file "qvcfg.dat" and the save-folder settings file
// "qvsfs.dat", both in the program folder and written by the outside settings
// program: 32 little-endian signed 32-bit values each. The engine keeps only
// the values derived from them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace qv {

struct Engine;

enum class MoviePlayer : uint8_t { kMci = 0, kDirectShow = 1 };
// How a game that does not fill the window or screen is scaled.
enum class ScalingMode : uint8_t { kNone = 0, kFit = 1, kFill = 2, kStretch = 3 };
enum class TextureFormat : uint8_t { kA8R8G8B8, kA4R4G4B4 };

struct EngineSettings {
  static constexpr int kValueCount = 32;
  static constexpr int kFileSize = kValueCount * 4;

  bool file_found = false;
  MoviePlayer movie_player = MoviePlayer::kDirectShow;   // index 0
  bool allow_sse = true;                                 // index 2
  bool allow_sse2 = true;                                // index 3
  int worker_limit = 4;                                  // index 4: 0 gives 1
  bool same_aspect_mode = true;                          // index 6: 0 on, 1 off
  ScalingMode scaling_mode = ScalingMode::kFit;          // index 7: 0..3 give fit, fill, stretch, none
  int present_filter_taps = 0;                           // index 8: 0..3 give 3, 2, 1, 0
  bool bilinear_presentation = true;                     // index 8: 0..2 on, 3 off
  bool caption_double_click_to_script = false;          // index 9
  int script_setting = 0;                                // index 10, read by the script
  bool no_hardware_vertex_processing = false;            // index 12
  TextureFormat texture_format = TextureFormat::kA8R8G8B8;  // index 13
  bool dither_textures = true;                           // index 14
  bool disable_desktop_composition = false;              // index 22

  // Fixed drawing values that only an existing file sets.
  int texture_tile_max_width = 0;   // 0: no limit
  int texture_tile_max_height = 0;  // 0: no limit
  int texture_mag_filter = 0;
  int texture_min_filter = 0;
  int texture_mip_filter = 0;
  int texture_mip_levels = 0;
};

// The settings a file of these bytes gives (nullopt: no file). A short file
// reads as if its missing values were 0; bytes past the 32 values are
// ignored; a value the engine does not know for an index keeps its default.
EngineSettings ParseEngineSettings(std::optional<std::span<const uint8_t>> file);

// Where saves go, from index 21 of "qvsfs.dat".
enum class SaveFolderMode : uint8_t {
  kProgramFolder = 0,   // "save\" under the program folder
  kAppData = 1,         // the application-data folder
  kDocuments = 2,       // the documents folder
  kMyGames = 3,         // the documents folder's "My Games"
};
// Index 21 of the file; a missing or short file or another value gives
// kProgramFolder.
SaveFolderMode ParseSaveFolderMode(std::optional<std::span<const uint8_t>> file);

// Read the files from the program folder. Missing or unreadable files keep
// the defaults. Both return 0.
int LoadEngineSettings(Engine& engine);
int LoadSaveFolderSetting(Engine& engine);

// Creates the save folder with every missing folder above it, before a save
// file is written. False when it cannot be made.
bool EnsureSaveFolder(Engine& engine);

}  // namespace qv
