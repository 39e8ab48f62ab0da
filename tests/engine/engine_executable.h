// Games for the start-up tests and runs of the engine executable itself:
// a small game in development mode beside the stand-in compiler, and the
// executable started with the headless environment in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <span>
#include <stdexcept>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/engine_process.h"
#include "tests/support/temp_folder.h"
#include "tools/game_builder.h"
#include "tools/game_description.h"
#include "tools/pack_writer.h"

namespace qv {
namespace t = tools;

// A small game: "SYSTEM_START" a few instructions into its first script.
inline t::GameData SmallGame() {
  t::GameData game;
  game.config.title = "start-up test";
  game.messages = {{900000, "#900000"}};
  t::ScriptBuilder start;
  start.Cmd(0);
  start.Label("SYSTEM_START").Line(3).Cmd(0);
  start.Cmd(0);
  game.scripts.push_back({"start.txt", 0, start.Build()});
  return game;
}

// `game` packed and appended to a copy of the engine executable written at
// `path` (its folder made), runnable; a non-empty `preview` makes it a
// screensaver.
inline void WriteEngineWithGame(const std::string& path, const t::GameData& game,
                                std::span<const uint8_t> preview = {}) {
  namespace fs = std::filesystem;
  std::ifstream engine_file(QV_ENGINE_EXECUTABLE, std::ios::binary);
  const std::vector<uint8_t> engine((std::istreambuf_iterator<char>(engine_file)), std::istreambuf_iterator<char>());
  const std::vector<uint8_t> appended = t::AppendGame(engine, t::PackGameFiles(game), preview);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(appended.data()), static_cast<std::streamsize>(appended.size()));
  fs::permissions(path, fs::perms::owner_all);
}

// A game that waits a frame at a time, appended to a copy of the engine.
inline void WriteEngineWithGame(const std::string& path) {
  t::GameData game = SmallGame();
  t::ScriptBuilder start;
  start.Label("SYSTEM_START").Label("IDLE").Wait(1).Jump("IDLE");
  game.scripts = {{"start.txt", 0, start.Build()}};
  WriteEngineWithGame(path, game);
}

// The game's compiled files as loose files of `folder`, and the stand-in
// compiler, which hands nothing over: development mode on loose files.
inline void InstallGame(const std::string& folder, const t::GameData& game = SmallGame(),
                        const char* compiler_mode = "ok") {
  namespace fs = std::filesystem;
  t::WriteFilesToFolder(t::BuildGameFiles(game), folder);
  fs::create_directories(folder + "/system/ZERuz");
  fs::copy_file(QV_STANDIN_COMPILER, folder + "/system/ZERuz/ZERuz.exe", fs::copy_options::overwrite_existing);
  std::FILE* mode = std::fopen((folder + "/system/ZERuz/mode.txt").c_str(), "w");
  std::fputs(compiler_mode, mode);
  std::fclose(mode);
}

// A game whose "SYSTEM" task runs `system` once and then idles until the
// frame limit; variable 1000 is a global integer of value 5.
inline t::GameData SystemThenIdleGame(const std::string& title, const std::function<void(t::ScriptBuilder&)>& system) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  system(s);
  s.Label("IDLE").Wait(1).Jump("IDLE");
  t::GameData game;
  game.config.title = title;
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {}, int64_t{5}});
  game.scripts.push_back({"start.txt", 0, s.Build()});
  return game;
}

// A scene game written from a qvwrite description (which must name no host
// file), installed as `folder`/game with an empty `folder`/frames beside it
// for QV_DUMP_FRAMES; returns the game's folder.
inline std::string InstallDescribedGame(const test::TempFolder& folder, const std::string& description) {
  const t::GameData game = t::ParseGameDescription(description, [](const std::string& path) -> std::vector<uint8_t> {
    throw std::runtime_error("no host file expected: " + path);
  });
  const std::string game_dir = folder.Join("game");
  InstallGame(game_dir, game);
  std::filesystem::create_directories(folder.Join("frames"));
  return game_dir;
}

// Runs the engine executable with `environment` added (see RunProcess);
// returns its exit status (-1 when it did not exit by itself). `errors`,
// when given, names a file that receives the standard error.
inline int RunEngine(const std::vector<std::string>& environment, std::vector<std::string> arguments = {},
                     std::string program = QV_ENGINE_EXECUTABLE, const std::string& errors = "") {
  test::ProcessOptions options;
  options.standard_error = errors;
  options.environment = environment;
  options.arguments = std::move(arguments);
  return test::RunProcess(program, options).exit_status.value_or(-1);
}

// The same in two steps, for a test that acts on the running engine: its
// process id, then its exit status (-1 when it was ended after `seconds`
// or by a signal).
inline pid_t StartEngine(const std::vector<std::string>& environment) {
  test::ProcessOptions options;
  options.environment = environment;
  return test::StartProcess(QV_ENGINE_EXECUTABLE, options);
}
inline int WaitForEngine(pid_t pid, int seconds) {
  return test::WaitProcess(pid, std::chrono::seconds(seconds)).exit_status.value_or(-1);
}

class EngineExecutableTest : public ::testing::Test {
 protected:
  std::vector<std::string> Environment(const std::string& frames = "40") {
    return {"QV_PLATFORM=null", "QV_CLOCK=virtual", "QV_FRAMES=" + frames, "QV_GAME_DIR=" + folder.Join(game_folder),
            "QV_TRANSCRIPT=" + folder.Join("transcript.jsonl"), "QV_LOCK_DIR=" + folder.Join("locks")};
  }
  std::string Transcript() {
    const std::vector<uint8_t> bytes = folder.ReadFile("transcript.jsonl");
    return std::string(bytes.begin(), bytes.end());
  }

  test::TempFolder folder;
  std::string game_folder = "ゲーム";  // below `folder`
};

// The engine executable on the SDL back end and the real clock, running in
// the background while the test acts on its windows.
class SdlEngineRunTest : public EngineExecutableTest {
 protected:
  void TearDown() override {
    if (engine > 0) test::WaitProcess(engine, std::chrono::milliseconds(0));  // kills a run the test left going
  }

  // Starts `program`; its standard error goes to stderr.txt of `folder`.
  void StartSdlEngine(const std::string& program = QV_ENGINE_EXECUTABLE, std::vector<std::string> arguments = {}) {
    test::ProcessOptions options;
    options.environment = Environment("100000");
    options.environment[0] = "QV_PLATFORM=sdl";
    options.environment.erase(options.environment.begin() + 1);  // the real clock
    options.standard_error = folder.Join("stderr.txt");
    options.arguments = std::move(arguments);
    engine = test::StartProcess(program, options);
    ASSERT_GT(engine, 0);
  }
  // Whether the run has ended (`run` then holds how).
  bool Ended() {
    if (engine <= 0) return true;
    if (!test::ProcessEnded(engine, &run)) return false;
    engine = -1;
    return true;
  }
  std::string Errors() {
    const std::vector<uint8_t> bytes = folder.ReadFile("stderr.txt");
    return std::string(bytes.begin(), bytes.end());
  }

  pid_t engine = -1;
  test::ProcessRun run;
};

}  // namespace qv
