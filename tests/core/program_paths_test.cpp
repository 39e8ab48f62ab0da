/*
 * Checks how a host executable path and the user's folders become the engine's own paths, instance
 * names and save folders. InitProgramPaths takes UTF-8 host paths in a HostProgramLocation and
 * fills ProgramPaths with backslash paths in CP932. It is also given the FileSystem, which knows
 * the drive letters that stand for folders CP932 cannot spell. Such a path goes back to the host
 * through the same FileSystem, so two set-ups that share one also share its letters.
 * BuildSaveFolder works on the finished folder paths.
 */
#include "core/program_paths.h"

#include <gtest/gtest.h>

#include "base/text_encoding.h"
#include "platform/file_system.h"

namespace qv {
namespace {

TEST(ProgramPathsTest, PathsAreLowerCasedEnginePathsWithInstanceNames) {
  ProgramPaths paths;
  platform::FileSystem files;
  HostProgramLocation host;
  host.executable_path = "/Games/Foo/Game";
  host.app_data_folder = "/home/Ann/.local/share";
  host.documents_folder = "/home/Ann/Documents";
  ASSERT_TRUE(InitProgramPaths(paths, host, files));
  EXPECT_EQ(paths.program_path, "\\games\\foo\\game");
  EXPECT_EQ(paths.program_folder, "\\games\\foo\\");
  // The instance name is the program path with its separators turned into colons; the folder's
  // form ends in a colon because the folder ends in a backslash.
  EXPECT_EQ(paths.instance_name, ":games:foo:game");
  EXPECT_EQ(paths.folder_instance_name, ":games:foo:");
  EXPECT_EQ(paths.host_program_folder, "/Games/Foo");
  // The user's folders keep their case.
  EXPECT_EQ(paths.app_data_folder, "\\home\\Ann\\.local\\share");
  EXPECT_EQ(paths.documents_folder, "\\home\\Ann\\Documents");
  EXPECT_EQ(paths.project_folder, paths.program_folder);
}

TEST(ProgramPathsTest, TheGameFolderReplacesTheExecutablesFolder) {
  ProgramPaths paths;
  platform::FileSystem files;
  HostProgramLocation host;
  host.executable_path = "/usr/bin/qvengine";
  host.game_folder = "/srv/My Game/";
  ASSERT_TRUE(InitProgramPaths(paths, host, files));
  // The program path joins the game folder with just the file name of the executable; /usr/bin
  // leaves no trace. The slash at the end of the given folder is not doubled here and is dropped
  // from the host form.
  EXPECT_EQ(paths.program_path, "\\srv\\my game\\qvengine");
  EXPECT_EQ(paths.program_folder, "\\srv\\my game\\");
  EXPECT_EQ(paths.host_program_folder, "/srv/My Game");
}

TEST(ProgramPathsTest, DoubleByteCharactersKeepTheirTrailBytes) {
  // "ソフト" is 83 5C 83 74 83 67: its first trail byte is a backslash and its
  // others are letters, which neither the case change nor the instance name
  // may touch.
  ProgramPaths paths;
  platform::FileSystem files;
  HostProgramLocation host;
  host.executable_path = "/ソフト/Game";
  ASSERT_TRUE(InitProgramPaths(paths, host, files));
  // The expected text is converted to CP932 too, because the engine's paths are compared byte by
  // byte.
  const std::string soft = *Utf8ToCp932("ソフト");
  EXPECT_EQ(paths.program_path, "\\" + soft + "\\game");
  EXPECT_EQ(paths.instance_name, ":" + soft + ":game");
  EXPECT_EQ(paths.folder_instance_name, ":" + soft + ":");
}

TEST(ProgramPathsTest, FoldersWithoutACp932FormAreNamedByDriveLetters) {
  ProgramPaths paths;
  platform::FileSystem files;
  HostProgramLocation host;
  host.executable_path = "/games/\xF0\x9F\x8E\xAE/Game";  // an emoji
  host.app_data_folder = "/home/José/.local/share";
  host.documents_folder = "/home/Ann/Documents";  // has a CP932 form: kept
  ASSERT_TRUE(InitProgramPaths(paths, host, files));
  // Letters are handed out from z downwards: the program folder takes z and the application data
  // folder y.
  EXPECT_EQ(paths.program_folder, "z:\\");
  EXPECT_EQ(paths.program_path, "z:\\game");
  EXPECT_EQ(paths.host_program_folder, "/games/\xF0\x9F\x8E\xAE");
  EXPECT_EQ(paths.app_data_folder, "y:");
  EXPECT_EQ(paths.documents_folder, "\\home\\Ann\\Documents");
  // The engine's paths map back to the host's folders.
  EXPECT_EQ(files.ToHostPath("Z:\\save\\a.sd"), "/games/\xF0\x9F\x8E\xAE/save/a.sd");
  // BuildSaveFolder ends its path with a backslash, which the host path does not keep.
  EXPECT_EQ(files.ToHostPath(BuildSaveFolder(SaveFolderMode::kAppData, paths.app_data_folder, "")),
            "/home/José/.local/share/VANTERLOK_SaveData/ELDRIMAX_A3/save");
  EXPECT_EQ(files.EnginePathOf("/home/José/.local/share/x/y"), "y:\\x\\y");

  // A second game in another such folder is another instance.
  ProgramPaths other;
  host.executable_path = "/other/\xF0\x9F\x8E\xAE/Game";
  ASSERT_TRUE(InitProgramPaths(other, host, files));
  // The same FileSystem is used again, so z and y are taken and the new program folder gets x.
  EXPECT_EQ(other.program_folder, "x:\\");
  EXPECT_TRUE(paths.instance_name.starts_with("z::game:")) << paths.instance_name;
  // Cutting two characters removes the drive letter and its colon, so the names must differ in
  // what follows and not just in z against x.
  EXPECT_NE(paths.instance_name.substr(2), other.instance_name.substr(2));
  EXPECT_NE(paths.folder_instance_name.substr(2), other.folder_instance_name.substr(2));
  EXPECT_EQ(other.app_data_folder, "y:");  // the same folder keeps its letter
}

TEST(ProgramPathsTest, SaveFoldersOfEachMode) {
  // This mode gives a relative path and uses neither folder; of the others, kAppData builds on the
  // first folder and the last two on the second.
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kProgramFolder, "\\a", "\\d"), "save\\");
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kAppData, "\\a", "\\d"), "\\a\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\");
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kDocuments, "\\a", "\\d"), "\\d\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\");
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kMyGames, "\\a", "\\d"),
            "\\d\\My Games\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\");
}

}  // namespace
}  // namespace qv
