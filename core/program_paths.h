// The program's paths and instance names, in the engine's path form (CP932,
// "\" separators), and the folders saves go to.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/engine_settings.h"

namespace qv::platform {
class FileSystem;
}

namespace qv {

struct ProgramPaths {
  std::string program_path;          // lower-cased, e.g. "\games\foo\game"
  std::string program_folder;        // lower-cased, ends with "\"
  std::string instance_name;         // program path with every "\" turned into ":"
  std::string folder_instance_name;  // program folder likewise
  std::string app_data_folder;       // the user's application-data folder
  std::string documents_folder;      // the user's documents folder
  std::string save_folder;           // from the save-folder setting
  std::string project_folder;        // the program folder in release mode
  std::string host_program_folder;   // the program folder as a host path
};

// Where the program is on the host. `game_folder` (QV_GAME_DIR) replaces the
// executable's folder as the program folder.
struct HostProgramLocation {
  std::string executable_path;
  std::optional<std::string> game_folder;
  std::string app_data_folder;
  std::string documents_folder;
};

// Fills every field but the save and project folders. A folder without a
// CP932 form is named through a drive letter of `files` (so that the
// engine's paths of it map back); false only when no letter is left.
// Instance names of a lettered program folder carry a checksum of its host
// path, so that two such games in different folders stay two instances.
bool InitProgramPaths(ProgramPaths& paths, const HostProgramLocation& host, platform::FileSystem& files);

// The save folder of a mode: "save\" (relative to the program folder), or a
// user folder followed by "\VANTERLOK_SaveData\ELDRIMAX_A3\save\".
std::string BuildSaveFolder(SaveFolderMode mode, std::string_view app_data_folder,
                            std::string_view documents_folder);

// The location of the running executable, with QV_GAME_DIR and the user's
// folders from the environment.
HostProgramLocation HostProgramLocationFromEnvironment();

}  // namespace qv
