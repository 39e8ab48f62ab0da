// The registry across runs of the engine executable: what one run reads,
// the store keeps for the next, and a change made between runs (as the
// system sub-commands' deletions make it) is what the next run sees.
#include <gtest/gtest.h>

#include <string>

#include "shell/registry/registry_store.h"
#include "tests/engine/engine_executable.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

constexpr uint16_t kText = 1000;

class RegistryRunTest : public EngineExecutableTest {
 protected:
  // A game that reads the value into a string and shows it in a box, then ends.
  void WriteGame() {
    t::GameData game = SmallGame();
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kText, t::VariableType::kString, {},
                                t::Expr::Str("unread").bytes()});
    t::ScriptBuilder start;
    start.Label("SYSTEM_START");
    start.Cmd(t::kCmdRegRead)
        .Arg("key", t::Expr::Str("HKEY_CURRENT_USER/Software/Maker/Game"))
        .Arg("value", t::Expr::Str("Player"))
        .Arg("result", t::Expr::Var(kText));
    start.Cmd(t::kCmdMessageBox).Arg("caption", t::Expr::Str("read")).Arg("text", t::Expr::Var(kText));
    start.Cmd(t::kCmdEnd);
    start.Label("IDLE").Wait(1).Jump("IDLE");
    game.scripts = {{"start.txt", 0, start.Build()}};
    WriteEngineWithGame(program_, game);
  }

  // Runs the engine once; the text its box showed.
  std::string RunAndReadBox() {
    std::remove(folder.Join("transcript.jsonl").c_str());
    std::vector<std::string> environment = Environment("600");
    environment.push_back("XDG_CONFIG_HOME=" + folder.Join("config"));
    EXPECT_EQ(RunEngine(environment, {}, program_), 0);
    const std::string transcript = Transcript();
    const std::string marker = "{\"kind\":\"box\",\"title\":\"read\",\"text\":\"";
    const size_t at = transcript.find(marker);
    if (at == std::string::npos) return "<no box>";
    const size_t start = at + marker.size();
    return transcript.substr(start, transcript.find('"', start) - start);
  }

  registry::RegistryLocation store_{folder.Join("config/qvengine/registry.sqlite")};
  std::string program_ = folder.Join(game_folder + "/game");
};

TEST_F(RegistryRunTest, TheStoreOutlivesTheRunsThatReadIt) {
  WriteGame();
  EXPECT_EQ(RunAndReadBox(), "");  // no store yet: the element is cleared
  EXPECT_FALSE(folder.Exists("config/qvengine/registry.sqlite"));  // and reading made none

  ASSERT_EQ(registry::ImportRegistryValues(store_, "[HKEY_CURRENT_USER\\Software\\Maker\\Game]\n\"Player\"=\"Alice\"\n")
                .status,
            0);
  EXPECT_EQ(RunAndReadBox(), "Alice");
  EXPECT_EQ(RunAndReadBox(), "Alice");

  ASSERT_EQ(registry::DeleteRegistryValueThenKey(store_, registry::RegistryRoot::kCurrentUser, "Software\\Maker\\Game",
                                                 "Player"),
            0);
  EXPECT_EQ(RunAndReadBox(), "");
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("\"kind\":\"registry\",\"request\":\"read\""), std::string::npos);
  EXPECT_NE(transcript.find("\"found\":\"no\""), std::string::npos);
}

}  // namespace
}  // namespace qv
