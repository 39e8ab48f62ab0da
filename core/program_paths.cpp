#include "core/program_paths.h"

#include <cstdlib>
#include <filesystem>

#include "base/format.h"
#include "base/sjis.h"
#include "platform/file_system.h"

namespace qv {
namespace {

std::string TurnSeparatorsIntoColons(std::string text) {
  ReplaceSjisChar(text, '\\', ':');
  return text;
}

}  // namespace

bool InitProgramPaths(ProgramPaths& paths, const HostProgramLocation& host) {
  namespace fs = std::filesystem;
  fs::path executable = fs::path(host.executable_path).lexically_normal();
  fs::path folder = host.game_folder ? fs::absolute(*host.game_folder).lexically_normal()
                                     : executable.parent_path();
  std::string host_folder = folder.string();
  while (host_folder.size() > 1 && host_folder.back() == '/') host_folder.pop_back();
  std::string host_program = (fs::path(host_folder) / executable.filename()).string();

  auto program_path = platform::FileSystem::ToEnginePath(host_program);
  auto program_folder = platform::FileSystem::ToEnginePath(host_folder);
  if (!program_path || !program_folder) return false;

  paths.host_program_folder = host_folder;
  paths.program_path = ToLowerSjis(*program_path);
  paths.program_folder = ToLowerSjis(*program_folder);
  ReplaceSjisChar(paths.program_folder, '/', '\\');
  if (!SjisEndsWithChar(paths.program_folder, '\\')) paths.program_folder += '\\';
  paths.instance_name = TurnSeparatorsIntoColons(paths.program_path);
  paths.folder_instance_name = TurnSeparatorsIntoColons(paths.program_folder);
  paths.app_data_folder = platform::FileSystem::ToEnginePath(host.app_data_folder).value_or("");
  paths.documents_folder = platform::FileSystem::ToEnginePath(host.documents_folder).value_or("");
  paths.project_folder = paths.program_folder;
  return true;
}

std::string BuildSaveFolder(SaveFolderMode mode, std::string_view app_data_folder,
                            std::string_view documents_folder) {
  std::string base;
  switch (mode) {
    case SaveFolderMode::kProgramFolder: return "save\\";
    case SaveFolderMode::kAppData: base = app_data_folder; break;
    case SaveFolderMode::kDocuments: base = documents_folder; break;
    case SaveFolderMode::kMyGames: base = std::string(documents_folder) + "\\My Games"; break;
  }
  return base + FormatF(1024, "\\%s_SaveData\\%s\\save\\", "VANTERLOK", "ELDRIMAX_A3");
}

HostProgramLocation HostProgramLocationFromEnvironment() {
  HostProgramLocation location;
  location.executable_path = platform::HostExecutablePath();
  if (const char* game_folder = std::getenv("QV_GAME_DIR"); game_folder != nullptr && *game_folder) {
    location.game_folder = game_folder;
  }
  platform::UserFolders user = platform::HostUserFolders();
  location.app_data_folder = user.app_data;
  location.documents_folder = user.documents;
  return location;
}

}  // namespace qv
