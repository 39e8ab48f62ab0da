// Command 116 in a run of the engine executable: the text-entry dialog
// answered through QV_ANSWERS, its accepted text written to a file by the
// one-line-file sub-command, and the debug log beside the game.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/engine_executable.h"
#include "tools/command_numbers.h"

namespace qv {
namespace {

constexpr uint16_t kAnswer = 1000;
constexpr uint16_t kText = 1001;

t::GameData TextEntryGame() {
  using E = t::Expr;
  t::GameData game = SmallGame();
  // Starting at -1 means the comparison with 1 further down can hold only if the dialog has stored
  // its answer.
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kAnswer, t::VariableType::kInt, {}, int64_t{-1}});
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, kText, t::VariableType::kString, {}, E::Str("").bytes()});
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  // The order matters: 10201 shows the dialog with "draft" and stores the answer, 10205 then
  // fetches the accepted text, and 15 writes that text to the file.
  s.Cmd(t::kCmdSystem).Arg("n", E::Int(10201)).Arg("output", E::Var(kAnswer)).Arg("s1", E::Str("draft"));
  s.Cmd(t::kCmdSystem).Arg("n", E::Int(10205)).Arg("output", E::Var(kText));
  s.Cmd(t::kCmdSystem).Arg("n", E::Int(15)).Arg("s1", E::Str("entry.txt")).Arg("s2", E::Var(kText));
  s.If(E::Var(kAnswer) == E::Int(1));
  s.Cmd(t::kCmdSystem).Arg("n", E::Int(52)).Arg("s1", E::Str("answered OK"));
  s.EndIf();
  // Keeps the script alive until the frame limit ends the run.
  s.Label("IDLE").Wait(1).Jump("IDLE");
  game.scripts = {{"start.txt", 0, s.Build()}};
  return game;
}

TEST_F(EngineExecutableTest, TheTextEntryDialogTakesItsAnswerFromTheScriptedUser) {
  InstallGame(folder.Join(game_folder), TextEntryGame());
  std::vector<std::string> environment = Environment("5");
  // The comma in the answer is escaped with a backslash, doubled for C++; the text arrives without
  // it.
  environment.push_back("QV_ANSWERS=text:hello\\, world");
  ASSERT_EQ(RunEngine(environment), 0);
  const std::vector<uint8_t> entry = folder.ReadFile(game_folder + "/entry.txt");
  // The sub-command adds the carriage return and line feed itself.
  EXPECT_EQ(std::string(entry.begin(), entry.end()), "hello, world\r\n");
  const std::string transcript = Transcript();
  EXPECT_NE(transcript.find("\"kind\":\"edit\",\"text\":\"draft\",\"answer\":\"text:hello, world\""), std::string::npos)
      << transcript;
  const std::vector<uint8_t> log = folder.ReadFile(game_folder + "/debuglog.txt");
  // The line breaks on both sides require a whole line of the log, with something before it.
  EXPECT_NE(std::string(log.begin(), log.end()).find("\nanswered OK\n"), std::string::npos);
}

}  // namespace
}  // namespace qv
