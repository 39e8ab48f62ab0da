// The engine executable on a hostile game folder: a "fonts" folder holding
// a FIFO and links back to itself. Start-up must end by itself.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/temp_folder.h"
#include "tools/game_builder.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
namespace t = tools;

// Packs a game that only idles, plants the traps in its fonts folder, then runs the engine as a
// child process, so that a hang shows as a time-out instead of stalling the test.
TEST(HostileGameFolderTest, AFifoAndLinksToItselfInTheFontsFolderDoNotHoldStartUp) {
  test::TempFolder folder;
  t::ScriptBuilder s;
  // The script loops forever, so the end of the run has to come from QV_FRAMES.
  s.Label("SYSTEM_START").Label("IDLE").Wait(1).Jump("IDLE");
  t::GameData game;
  game.config.title = "hostile game folder";
  game.scripts.push_back({"start.txt", 0, s.Build()});
  folder.WriteFile("game/data.qpf", t::PackGameFiles(game));
  const std::string fonts = folder.Join("game/fonts");
  fs::create_directories(fonts + "/deeper");
  // Opening a FIFO to read normally blocks until a writer opens it, and none ever does here.
  ASSERT_EQ(mkfifo((fonts + "/pipe.ttf").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((fonts + "/deeper/pipe.otf").c_str(), 0600), 0);
  // A relative target resolves from the link's own folder, so "up" leads to "deeper", not to
  // "fonts". Two links in "fonts" double the paths at each level: 2, 4, 8 and so on.
  for (const char* link : {"/here", "/again", "/deeper/up"}) fs::create_directory_symlink(".", fonts + link);

  test::ProcessOptions options;
  options.environment = {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=5", "QV_GAME_DIR=" + folder.Join("game"),
                         "QV_TRANSCRIPT=" + folder.Join("transcript.jsonl"), "QV_LOCK_DIR=" + folder.Join("locks")};
  options.time_limit = std::chrono::seconds(60);
  const test::ProcessRun run = test::RunProcess(QV_ENGINE_EXECUTABLE, options);
  ASSERT_FALSE(run.timed_out) << "start-up waited on the fonts folder";
  EXPECT_EQ(run.exit_status, 0);
}

}  // namespace
}  // namespace qv
