/*
 * Works out where the program and its user folders lie and derives the instance names from those
 * paths. The host location, gathered from the environment and the platform, is the input of
 * InitProgramPaths, which translates it into engine paths through the file system object.
 * BuildSaveFolder is a separate step that only joins strings and creates nothing on disk.
 */
#include "core/program_paths.h"

#include <cstdlib>
#include <filesystem>

#include "base/format.h"
#include "base/hash.h"
#include "base/sjis.h"
#include "platform/file_system.h"

namespace qv {
namespace {

std::string TurnSeparatorsIntoColons(std::string text) {
  ReplaceSjisChar(text, '\\', ':');
  return text;
}

}  // namespace

bool InitProgramPaths(ProgramPaths& paths, const HostProgramLocation& host, platform::FileSystem& files) {
  namespace fs = std::filesystem;
  fs::path executable = fs::path(host.executable_path).lexically_normal();
  fs::path folder = host.game_folder ? fs::absolute(*host.game_folder).lexically_normal()
                                     : executable.parent_path();
  // Trailing slashes go, except for the root itself, so that "/games/foo/" and "/games/foo" give
  // the same names and the same checksum below.
  std::string host_folder = folder.string();
  while (host_folder.size() > 1 && host_folder.back() == '/') host_folder.pop_back();
  const std::string file_name = executable.filename().string();

  // The program file is named inside its folder: a lettered folder keeps
  // its letter, and a file name without a CP932 form gets "qvengine".
  std::optional<std::string> program_folder = files.NameHostFolder(host_folder);
  // Nothing has been written to `paths` yet, so a failure leaves it as it was.
  if (!program_folder) return false;
  const bool lettered = !platform::FileSystem::ToEnginePath(host_folder);
  std::string program_path = *program_folder;
  // The test must know CP932, where the second byte of a double-byte character can have the same
  // value as a backslash.
  if (!SjisEndsWithChar(program_path, '\\')) program_path += '\\';
  program_path += platform::FileSystem::ToEnginePath(file_name).value_or("qvengine");

  paths.host_program_folder = host_folder;
  paths.program_path = ToLowerSjis(program_path);
  paths.program_folder = ToLowerSjis(*program_folder);
  ReplaceSjisChar(paths.program_folder, '/', '\\');
  if (!SjisEndsWithChar(paths.program_folder, '\\')) paths.program_folder += '\\';
  // Taken from the lower-cased path, so "\games\foo\game" becomes ":games:foo:game".
  paths.instance_name = TurnSeparatorsIntoColons(paths.program_path);
  paths.folder_instance_name = TurnSeparatorsIntoColons(paths.program_folder);
  if (lettered) {
    const uint32_t tag = Crc32(host_folder.data(), host_folder.size());
    // The folder name already ends with ":", so its tag is followed by a colon, while the program
    // name needs one in front.
    paths.instance_name += FormatF(16, ":%08x", tag);
    paths.folder_instance_name += FormatF(16, "%08x:", tag);
  }
  // A user folder that is missing or cannot be named becomes an empty string and does not stop the
  // set-up.
  paths.app_data_folder = host.app_data_folder.empty() ? "" : files.NameHostFolder(host.app_data_folder).value_or("");
  paths.documents_folder =
      host.documents_folder.empty() ? "" : files.NameHostFolder(host.documents_folder).value_or("");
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
  // A variable that is set but empty counts as unset, which keeps the executable's own folder.
  if (const char* game_folder = std::getenv("QV_GAME_DIR"); game_folder != nullptr && *game_folder) {
    location.game_folder = game_folder;
  }
  platform::UserFolders user = platform::HostUserFolders();
  location.app_data_folder = user.app_data;
  location.documents_folder = user.documents;
  return location;
}

}  // namespace qv
