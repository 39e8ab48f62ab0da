// The engine executable on machines that differ: home, data and game
// folders whose names have no CP932 form, a lock folder that cannot be
// used, a game whose pack is damaged or whose folder cannot be read.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "tests/engine/engine_executable.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A game that saves "game01" in its first frame and then waits.
t::GameData SavingGame() {
  t::GameData game = SmallGame();
  t::ScriptBuilder start;
  start.Label("SYSTEM_START");
  start.Cmd(t::kCmdSaveData).Arg("file", t::Expr::Str("game01"));
  start.Label("IDLE").Wait(1).Jump("IDLE");
  game.scripts = {{"start.txt", 0, start.Build()}};
  return game;
}

void InstallPackedGame(test::TempFolder& folder, const std::string& game_folder, const t::GameData& game) {
  folder.WriteFile(game_folder + "/data.qpf", std::span<const uint8_t>(t::PackGameFiles(game)));
}

// qvsfs.dat: 32 little-endian values, the save-folder mode at index 21.
std::vector<uint8_t> SaveFolderSetting(int32_t mode) {
  std::vector<uint8_t> file(128, 0);
  StoreU32Le(file.data() + 21 * 4, static_cast<uint32_t>(mode));
  return file;
}

class HostFoldersTest : public EngineExecutableTest {
 protected:
  HostFoldersTest() { game_folder = "jeu é"; }
  std::string Game() { return folder.Join(game_folder); }
  // The run's environment with the user's folders below `folder`.
  std::vector<std::string> UserEnvironment() {
    std::vector<std::string> environment = Environment("5");
    environment.push_back("HOME=" + folder.Join("hôme"));
    environment.push_back("XDG_DATA_HOME=" + folder.Join("données"));
    environment.push_back("XDG_CONFIG_HOME=" + folder.Join("hôme/.config"));
    return environment;
  }
};

TEST_F(HostFoldersTest, SavesLandInFoldersWhoseNamesHaveNoCp932Form) {
  struct Case {
    int32_t mode;
    const char* save_folder;  // below `folder`
  };
  const Case cases[] = {
      {0, "jeu é/save"},
      {1, "données/VANTERLOK_SaveData/ELDRIMAX_A3/save"},
      {2, "hôme/Documents/VANTERLOK_SaveData/ELDRIMAX_A3/save"},
      {3, "hôme/Documents/My Games/VANTERLOK_SaveData/ELDRIMAX_A3/save"},
  };
  InstallPackedGame(folder, game_folder, SavingGame());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::vector<uint8_t> setting = SaveFolderSetting(c.mode);
    folder.WriteFile(game_folder + "/qvsfs.dat", std::span<const uint8_t>(setting));
    EXPECT_EQ(RunEngine(UserEnvironment()), 0);
    EXPECT_EQ(Transcript().find("\"error\""), std::string::npos) << Transcript();
    EXPECT_TRUE(fs::is_regular_file(folder.Join(std::string(c.save_folder) + "/game01.sd")));
    EXPECT_FALSE(fs::exists("/VANTERLOK_SaveData/ELDRIMAX_A3/save/game01.sd"));
  }
}

TEST_F(HostFoldersTest, AGameAppendedToAnEngineInSuchAFolderRuns) {
  // The copy lies in a folder of its own; QV_GAME_DIR names another one.
  WriteEngineWithGame(folder.Join("programme é/jeu"));
  fs::create_directories(Game());
  EXPECT_EQ(RunEngine(UserEnvironment(), {}, folder.Join("programme é/jeu")), 0);
  EXPECT_EQ(Transcript(), "");  // no notices, no error: the game ran from the copy
}

TEST_F(HostFoldersTest, AnUnusableLockFolderIsToldAndFails) {
  InstallPackedGame(folder, game_folder, SmallGame());
  folder.WriteFile("locks", "a file where the folder should be");
  EXPECT_NE(RunEngine(UserEnvironment()), 0);
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("\"kind\":\"box\""), std::string::npos) << transcript;
  EXPECT_NE(transcript.find(folder.Join("locks")), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find("#900000"), std::string::npos) << "the game ran";
}

// A released game (no compiler beside it) whose data cannot be used shows
// what is wrong with it, not the notices shown for a missing compiler.
TEST_F(HostFoldersTest, ADamagedGameIsToldApartFromAMissingCompiler) {
  std::vector<uint8_t> damaged_magic = t::PackGameFiles(SmallGame());
  damaged_magic[0] ^= 0xFF;
  struct Case {
    const char* label;
    std::vector<uint8_t> pack;  // data.qpf; none when empty and `folder_missing`
    bool folder_missing;
    const char* shown;  // the message's text, in the transcript
    const char* named;  // the file or folder it names
  };
  // The folder's name has no CP932 form: the message names its drive.
  const Case cases[] = {
      {"damaged magic", damaged_magic, false, "パックファイル仕様が現在の仕様と一致しません", "data.qpf"},
      {"zero-length pack", {}, false, "ファイルを\\n読み込めませんでした", "data.qpf"},
      {"no game folder", {}, true, "ファイルを\\n読み込めませんでした", "[z:\\\\]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(Game());
    fs::remove(folder.Join("transcript.jsonl"));
    if (!c.folder_missing) folder.WriteFile(game_folder + "/data.qpf", std::span<const uint8_t>(c.pack));
    EXPECT_EQ(RunEngine(UserEnvironment()), 1);
    const std::string transcript = Transcript();
    EXPECT_EQ(transcript.find("License Information"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("\"kind\":\"error\""), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(c.shown), std::string::npos) << transcript;
    EXPECT_NE(transcript.find(c.named), std::string::npos) << transcript;
  }
  // Beside a whole pack a damaged one is still skipped as before.
  InstallPackedGame(folder, game_folder, SmallGame());
  folder.WriteFile(game_folder + "/other.qpf", std::span<const uint8_t>(damaged_magic));
  fs::remove(folder.Join("transcript.jsonl"));
  EXPECT_EQ(RunEngine(UserEnvironment()), 0);
  EXPECT_NE(Transcript().find("#900000"), std::string::npos) << Transcript();  // the game ran
  EXPECT_EQ(Transcript().find("一致しません"), std::string::npos) << Transcript();
}

TEST_F(HostFoldersTest, AGameFolderThatCannotBeListedIsNamed) {
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not hold for root";
  fs::create_directories(Game());
  chmod(Game().c_str(), 0300);  // entered, written, never listed
  EXPECT_EQ(RunEngine(UserEnvironment()), 1);
  chmod(Game().c_str(), 0700);
  EXPECT_EQ(Transcript().find("License Information"), std::string::npos) << Transcript();
  EXPECT_NE(Transcript().find("\"kind\":\"error\""), std::string::npos) << Transcript();
}

}  // namespace
}  // namespace qv
