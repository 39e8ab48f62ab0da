#include "core/program_paths.h"

#include <gtest/gtest.h>

#include "base/text_encoding.h"

namespace qv {
namespace {

TEST(ProgramPathsTest, PathsAreLowerCasedEnginePathsWithInstanceNames) {
  ProgramPaths paths;
  HostProgramLocation host;
  host.executable_path = "/Games/Foo/Game";
  host.app_data_folder = "/home/Ann/.local/share";
  host.documents_folder = "/home/Ann/Documents";
  ASSERT_TRUE(InitProgramPaths(paths, host));
  EXPECT_EQ(paths.program_path, "\\games\\foo\\game");
  EXPECT_EQ(paths.program_folder, "\\games\\foo\\");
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
  HostProgramLocation host;
  host.executable_path = "/usr/bin/qvengine";
  host.game_folder = "/srv/My Game/";
  ASSERT_TRUE(InitProgramPaths(paths, host));
  EXPECT_EQ(paths.program_path, "\\srv\\my game\\qvengine");
  EXPECT_EQ(paths.program_folder, "\\srv\\my game\\");
  EXPECT_EQ(paths.host_program_folder, "/srv/My Game");
}

TEST(ProgramPathsTest, DoubleByteCharactersKeepTheirTrailBytes) {
  // "ソフト" is 83 5C 83 74 83 67: its first trail byte is a backslash and its
  // others are letters, which neither the case change nor the instance name
  // may touch.
  ProgramPaths paths;
  HostProgramLocation host;
  host.executable_path = "/ソフト/Game";
  ASSERT_TRUE(InitProgramPaths(paths, host));
  const std::string soft = *Utf8ToCp932("ソフト");
  EXPECT_EQ(paths.program_path, "\\" + soft + "\\game");
  EXPECT_EQ(paths.instance_name, ":" + soft + ":game");
  EXPECT_EQ(paths.folder_instance_name, ":" + soft + ":");
}

TEST(ProgramPathsTest, AFolderWithoutACp932FormIsRefused) {
  ProgramPaths paths;
  HostProgramLocation host;
  host.executable_path = "/games/\xF0\x9F\x8E\xAE/game";  // an emoji
  EXPECT_FALSE(InitProgramPaths(paths, host));
}

TEST(ProgramPathsTest, SaveFoldersOfEachMode) {
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kProgramFolder, "\\a", "\\d"), "save\\");
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kAppData, "\\a", "\\d"), "\\a\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\");
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kDocuments, "\\a", "\\d"), "\\d\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\");
  EXPECT_EQ(BuildSaveFolder(SaveFolderMode::kMyGames, "\\a", "\\d"),
            "\\d\\My Games\\VANTERLOK_SaveData\\ELDRIMAX_A3\\save\\");
}

}  // namespace
}  // namespace qv
