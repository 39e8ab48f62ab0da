// The jump and the wait, run through the interpreter in compiled scripts.
#include "script/flow_commands.h"

#include <gtest/gtest.h>

#include "script/math_commands.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;

class FlowCommandsTest : public test::InterpreterFixture {
 protected:
  void Pass() {
    ++engine().frame.task_pass_id;
    RunScriptTasks(engine(), engine().core.objects.task.root());
  }
  int64_t Counter() { return ReadIntElement(engine(), 1000, 0); }
};

// A counter the script raises with MATH: 1000 := 1000 + 1.
void Count(t::ScriptBuilder& s) {
  s.Cmd(t::kCmdMath).Arg("result", Expr::Var(1000)).Arg("x", Expr::Var(1000) + Expr::Int(1)).Arg("abs", Expr::Int(1));
}

t::GameData Game(t::ScriptBuilder& start, t::ScriptBuilder* other = nullptr) {
  t::GameData game;
  game.messages = {{108180, "#108180"}, {104060, "#104060"}};
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {}, int64_t{0}});
  game.scripts.push_back({"start.txt", 0, start.Build()});
  if (other != nullptr) game.scripts.push_back({"other.txt", 0, other->Build()});
  return game;
}

TEST_F(FlowCommandsTest, AWaitingLoopCountsOncePerFrame) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Label("LOOP");
  Count(s);
  s.Wait(2);
  s.Jump("LOOP");
  ASSERT_TRUE(LoadGame(Game(s)));
  for (int pass = 1; pass <= 6; ++pass) {
    Pass();
    // A wait of 2 frames: the task runs in passes 1, 3 and 5.
    EXPECT_EQ(Counter(), (pass + 1) / 2) << pass;
  }
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(FlowCommandsTest, AJumpCrossesIntoAnotherFileAndLooksUpVariableNames) {
  t::ScriptBuilder start, other;
  start.Label("SYSTEM_START");
  start.Jump(Expr::Str("ELSE") + Expr::Str("WHERE"));  // a name made at run time
  other.Label("ELSEWHERE");
  Count(other);
  other.Wait(1);
  other.Jump(Expr::Str("NOWHERE"));
  ASSERT_TRUE(LoadGame(Game(start, &other)));
  Pass();
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(SystemTask().script_file, 1);
  Pass();
  // Reported with the script's position: other.txt.
  const std::string report = TakeReport();
  EXPECT_TRUE(report.ends_with("#108180")) << report;
  EXPECT_NE(report.find("other.txt"), std::string::npos);
}

TEST_F(FlowCommandsTest, MillisecondWaitsFollowTheClock) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  Count(s);
  s.Cmd(t::kCmdWait).Arg("ms", Expr::Int(50));
  Count(s);
  s.Label("IDLE");
  s.Wait(1);
  s.Jump("IDLE");
  ASSERT_TRUE(LoadGame(Game(s)));
  Pass();
  EXPECT_EQ(Counter(), 1);
  Pass();
  EXPECT_EQ(Counter(), 1);  // no time has passed
  engine().platform.clock->SleepFrame(50);
  Pass();
  EXPECT_EQ(Counter(), 2);
}

}  // namespace
}  // namespace qv
