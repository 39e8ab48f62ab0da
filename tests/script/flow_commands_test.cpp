// The jump, IF blocks, loops and the wait, run through the interpreter in
// compiled scripts.
#include "script/flow_commands.h"

#include <gtest/gtest.h>

#include <functional>

#include "script/evaluator.h"
#include "script/math_commands.h"
#include "script/script_state.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;

// Shared helpers for scripts that report through variable 1000, either as a plain count or as a
// row of digits.
class FlowCommandsTest : public test::InterpreterFixture {
 protected:
  int64_t Counter() { return ReadIntElement(engine(), 1000, 0); }
  // Whether the last dialog shows `text` (its arguments filled in).
  bool LastDialogShows(std::string_view text) {
    // Only the newest transcript line is searched, and an empty transcript counts as not shown. An
    // earlier dialog with the same text does not satisfy it.
    const std::vector<std::string> lines = fixture_.transcript();
    return !lines.empty() && lines.back().find(text) != std::string::npos;
  }
};

// A counter the script raises with MATH: 1000 := 1000 + 1.
void Count(t::ScriptBuilder& s) {
  // The sum is evaluated when the command runs, so each time the script comes past here it adds
  // one.
  s.Cmd(t::kCmdMath).Arg("result", Expr::Var(1000)).Arg("x", Expr::Var(1000) + Expr::Int(1)).Arg("abs", Expr::Int(1));
}

// Packs the scripts into a game with the variables and messages they need. Add the commands before
// calling this, since the builders are turned into script data here.
t::GameData Game(t::ScriptBuilder& start, t::ScriptBuilder* other = nullptr) {
  t::GameData game;
  // The texts are just the number and the arguments, so a test can recognise both the message and
  // what was filled in, such as "#108180 NOWHERE".
  game.messages = {{108180, "#108180 %s"},           {104060, "#104060"},          {101300, "#101300 %s %s %s"},
                   {101600, "#101600 %s %s %d"}, {108120, "#108120"}};
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {}, int64_t{0}});
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1001, t::VariableType::kReal, {}, 0.0});
  game.definitions.push_back(
      {t::VariableScope::kGlobal, 1, 0, 1002, t::VariableType::kString, {}, Expr::Str("").bytes()});
  // The system variables of loops and calls, as the definitions declare them.
  game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 48, t::VariableType::kInt, {}, int64_t{0}});
  // Each of these has 17 elements, and the tests count arguments from element 1. The kinds are not
  // in one block: 54, 61 and 68 are real, 55, 62 and 69 are strings, and the rest are integers.
  for (uint16_t number = 53; number <= 69; ++number) {
    const bool real = number == 54 || number == 61 || number == 68;
    const bool text = number == 55 || number == 62 || number == 69;
    if (real) {
      game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, number, t::VariableType::kReal, {17}, 0.0});
    } else if (text) {
      game.definitions.push_back(
          {t::VariableScope::kGlobal, 1, 0, number, t::VariableType::kString, {17}, Expr::Str("").bytes()});
    } else {
      game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, number, t::VariableType::kInt, {17}, int64_t{0}});
    }
  }
  // The order fixes the file numbers: start.txt is 0 and other.txt is 1, which the tests compare
  // with script_file.
  game.scripts.push_back({"start.txt", 0, start.Build()});
  if (other != nullptr) game.scripts.push_back({"other.txt", 0, other->Build()});
  return game;
}

TEST_F(FlowCommandsTest, AWaitingLoopCountsOncePerFrame) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Label("LOOP");
  Count(s);
  // The wait also ends the task's turn. Without it the jump back would keep the loop running
  // inside a single pass.
  s.Wait(2);
  s.Jump("LOOP");
  ASSERT_TRUE(LoadGame(Game(s)));
  // The rounded-up half gives the expected count: passes 1 and 2 show 1, pass 3 shows 2 and pass 6
  // shows 3.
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
  // Stands behind a wait, so the first pass ends cleanly and the failing jump is met in the
  // second.
  other.Jump(Expr::Str("NOWHERE"));
  ASSERT_TRUE(LoadGame(Game(start, &other)));
  Pass();
  EXPECT_EQ(Counter(), 1);
  // The jump moves the task itself into the second file; no call level is involved.
  EXPECT_EQ(SystemTask().script_file, 1);
  Pass();
  // Reported with the script's position: other.txt.
  const std::string report = TakeReport();
  EXPECT_TRUE(LastDialogShows("#108180 NOWHERE"));
  EXPECT_NE(report.find("other.txt"), std::string::npos);
}

TEST_F(FlowCommandsTest, MillisecondWaitsFollowTheClock) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  Count(s);
  // Unlike a frame wait, this one is measured on the platform clock, so passes alone do not bring
  // it to an end.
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
  // Moves the clock on by exactly the waiting time, which must already be enough.
  engine().platform.clock->SleepFrame(50);
  Pass();
  // Only the second count is added; after it the script idles in one-frame waits.
  EXPECT_EQ(Counter(), 2);
}

// Appends a digit to the trace in 1000: 1000 := 1000 * 10 + digit.
void Mark(t::ScriptBuilder& s, int digit) {
  // Digits read from left to right in the order the marks ran: 1 and then 9 leave 19. A repeated
  // part shows as a repeated digit, a skipped part as a missing one.
  s.Cmd(t::kCmdMath)
      .Arg("result", Expr::Var(1000))
      .Arg("x", Expr::Var(1000) * Expr::Int(10) + Expr::Int(digit))
      .Arg("abs", Expr::Int(1));
}

// A script body, the trace it leaves and the report it makes ("" none;
// else the text its dialog shows).
struct FlowCase {
  const char* name;
  // Appended between the start label and an idle loop. A body may jump to the label IDLE, which
  // the test adds behind it.
  std::function<void(t::ScriptBuilder&)> body;
  int64_t trace;
  const char* report;
};

// GoogleTest finds this by the argument's type and prints the name, in place of the raw bytes of
// the struct.
void PrintTo(const FlowCase& c, std::ostream* out) { *out << c.name; }

class FlowCaseTest : public FlowCommandsTest, public ::testing::WithParamInterface<FlowCase> {};

// Runs one case for a single pass. Besides the trace, a case without a report must leave no IF or
// LOOP open, which catches a jump out of a block that forgets to close it.
TEST_P(FlowCaseTest, LeavesItsTraceAndClosesWhatItOpened) {
  const FlowCase& c = GetParam();
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  c.body(s);
  // Gives a finished body a place to wait, so the pass ends and the script does not run off its
  // end.
  s.Label("IDLE");
  s.Wait(1);
  s.Jump("IDLE");
  ASSERT_TRUE(LoadGame(Game(s)));
  Pass();
  EXPECT_EQ(Counter(), c.trace);
  const std::string report = TakeReport();
  // An empty report text means that the body must finish without a dialog.
  if (*c.report == 0) {
    EXPECT_EQ(report, "");
    EXPECT_EQ(SystemTask().if_depth, 0);
    EXPECT_EQ(SystemTask().loop_depth, 0);
  } else {
    EXPECT_FALSE(report.empty());
    EXPECT_TRUE(LastDialogShows(c.report)) << ::testing::PrintToString(fixture_.transcript());
  }
}

using B = t::ScriptBuilder;
// The case bodies use these when a test runs, not while the tables are being built.
const Expr kTrue = Expr::Int(1), kFalse = Expr::Int(0);

// A command with a level count (LEAVE, REDO, BREAK, CONTINUE).
void Levels(B& s, uint8_t command, int levels) { s.Cmd(command).Arg(0, Expr::Int(levels)); }

// The marks 1 to 3 show which part of a block ran, and 9 shows that the script went on behind it.
// Rows with a report keep the trace 0, because the error comes before a mark is reached.
const FlowCase kBlockCases[] = {
    {"IfTakesTheFirstTrueBranch",
     [](B& s) {
       // The comma operator runs the calls from left to right, so the commands land in the script
       // in reading order. Both conditions are true, yet the ELSEIF branch must be skipped once
       // the IF branch has run.
       s.If(kTrue), Mark(s, 1), s.ElseIf(kTrue), Mark(s, 2), s.Else(), Mark(s, 3), s.EndIf(), Mark(s, 9);
     },
     19, ""},
    {"ElseIfTakesOver",
     [](B& s) {
       s.If(kFalse), Mark(s, 1), s.ElseIf(kTrue), Mark(s, 2), s.Else(), Mark(s, 3), s.EndIf(), Mark(s, 9);
     },
     29, ""},
    {"ElseWhenNothingHolds",
     [](B& s) {
       s.If(kFalse), Mark(s, 1), s.ElseIf(kFalse), Mark(s, 2), s.Else(), Mark(s, 3), s.EndIf(), Mark(s, 9);
     },
     39, ""},
    {"FalseIfWithoutElseSkipsToTheEnd", [](B& s) { s.If(kFalse), Mark(s, 1), s.EndIf(), Mark(s, 9); }, 9, ""},
    {"LeaveTwoBlocks",
     [](B& s) {
       // Leaving two levels from the inner IF passes over marks 2 and 3 and goes on behind the
       // outer end, so the trace is 19.
       s.If(kTrue), s.If(kTrue), Mark(s, 1), Levels(s, t::kCmdBlockLeave, 2), Mark(s, 2), s.EndIf(), Mark(s, 3);
       s.EndIf(), Mark(s, 9);
     },
     19, ""},
    {"LeaveZeroDoesNothing",
     [](B& s) { s.If(kTrue), Levels(s, t::kCmdBlockLeave, 0), Mark(s, 1), s.EndIf(), Mark(s, 9); }, 19, ""},
    {"RepeatRunsTheIfAgain",
     [](B& s) {
       // The condition is evaluated afresh on every repeat: the trace grows from 0 to 1, 11 and
       // 111. As 111 is not below 100, the block is skipped and the 9 follows.
       s.If(Expr::Var(1000) < Expr::Int(100)), Mark(s, 1), Levels(s, t::kCmdBlockRepeat, 1), s.EndIf(), Mark(s, 9);
     },
     1119, ""},
    {"RepeatInsideALoopReturnsToTheIfsLoopDepth",
     [](B& s) {
       // The repeat jumps out of a running loop back to the IF. The loop must be closed on the way
       // and start anew: it marks 1 twice, then 11 < 10 fails and the 9 gives 119.
       s.If(Expr::Var(1000) < Expr::Int(10)), s.Loop(Expr::Int(5)), Mark(s, 1);
       Levels(s, t::kCmdBlockRepeat, 1), s.EndLoop(), s.EndIf(), Mark(s, 9);
     },
     119, ""},
    {"BlockEndWithoutIf", [](B& s) { s.Cmd(t::kCmdBlockEnd); }, 0, "#101300 ENDIF ENDIF IF"},
    {"ElseIfWithoutIf", [](B& s) { s.Cmd(t::kCmdElseIf).Arg(0, kTrue); }, 0, "#101300 ELSEIF ELSEIF IF"},
    {"JumpToEndWithoutIf", [](B& s) { s.Cmd(t::kCmdBlockJumpEnd); }, 0, "#101300 ELSEIF ELSEIF IF"},
    {"LeaveMoreBlocksThanOpen",
     [](B& s) { s.If(kTrue), Levels(s, t::kCmdBlockLeave, 2), s.EndIf(); }, 0, "#101300 LEAVE LEAVE IF"},
    {"LeaveFarMoreBlocksThanOpen",
     [](B& s) { s.If(kTrue), Levels(s, t::kCmdBlockLeave, 200), s.EndIf(); }, 0, "#101300 LEAVE LEAVE IF"},
    {"RepeatMoreBlocksThanOpen",
     [](B& s) { s.If(kTrue), Levels(s, t::kCmdBlockRepeat, 2), s.EndIf(); }, 0, "#101300 REDO REDO IF"},
};
// The case names become part of the test names, so they may hold letters and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(Blocks, FlowCaseTest, ::testing::ValuesIn(kBlockCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Counts at the edges: 0 skips the body, -1 loops without end, and another negative number such as
// -5 runs the body once.
const FlowCase kLoopCases[] = {
    {"LoopThreeRunsThreeTimes", [](B& s) { s.Loop(Expr::Int(3)), Mark(s, 1), s.EndLoop(), Mark(s, 9); }, 1119, ""},
    {"CountersRunFromOne",
     [](B& s) {
       // The body appends variable 48, the number of the current round. It counts from 1, so three
       // rounds write 123 before the final 9.
       s.Loop(Expr::Int(3));
       s.Cmd(t::kCmdMath)
           .Arg("result", Expr::Var(1000))
           .Arg("x", Expr::Var(1000) * Expr::Int(10) + Expr::Var(48))
           .Arg("abs", Expr::Int(1));
       s.EndLoop();
       Mark(s, 9);
     },
     1239, ""},
    {"LoopZeroSkipsTheBody", [](B& s) { s.Loop(Expr::Int(0)), Mark(s, 1), s.EndLoop(), Mark(s, 9); }, 9, ""},
    {"NegativeCountRunsOnce", [](B& s) { s.Loop(Expr::Int(-5)), Mark(s, 1), s.EndLoop(), Mark(s, 9); }, 19, ""},
    {"EndlessLoopUntilABreakInsideAnIf",
     [](B& s) {
       // The break comes at 111, the first trace above 100. It stands inside an IF, which has to
       // be closed together with the loop, or the check of if_depth would fail.
       s.Loop(Expr::Int(-1)), Mark(s, 1), s.If(Expr::Var(1000) > Expr::Int(100)), s.Break(), s.EndIf();
       s.EndLoop(), Mark(s, 9);
     },
     1119, ""},
    {"BreakTwoLeavesBothLoops",
     [](B& s) {
       // The inner loop gets only as far as its first mark. Break 2 ends both loops, so mark 2 and
       // the further rounds of the outer loop do not happen.
       s.Loop(Expr::Int(3)), s.Loop(Expr::Int(3)), Mark(s, 1), s.Break(2), s.EndLoop(), Mark(s, 2), s.EndLoop();
       Mark(s, 9);
     },
     19, ""},
    {"ContinueSkipsTheRestOfTheBody",
     [](B& s) { s.Loop(Expr::Int(3)), Mark(s, 1), s.Continue(), Mark(s, 2), s.EndLoop(), Mark(s, 9); }, 1119, ""},
    {"ContinueTwoCountsTheOuterLoopOn",
     [](B& s) {
       // Continue 2 drops the inner loop and starts the next round of the outer one. Each of the
       // two outer rounds leaves a single 1, and marks 2 and 3 are passed over.
       s.Loop(Expr::Int(2)), s.Loop(Expr::Int(3)), Mark(s, 1), s.Continue(2), Mark(s, 2), s.EndLoop(), Mark(s, 3);
       s.EndLoop(), Mark(s, 9);
     },
     119, ""},
    {"BreakZeroDoesNothing",
     [](B& s) { s.Loop(Expr::Int(2)), s.Break(0), Mark(s, 1), s.EndLoop(), Mark(s, 9); }, 119, ""},
    {"BreakThreeInsideTwoLoops",
     [](B& s) { s.Loop(Expr::Int(2)), s.Loop(Expr::Int(2)), s.Break(3), s.EndLoop(), s.EndLoop(); }, 0,
     "#101300 BREAK BREAK LOOP"},
    {"ContinueWithoutLoop", [](B& s) { s.Continue(); }, 0, "#101300 CONTINUE CONTINUE LOOP"},
    {"WaitOfNothingGoesOnInTheSameTurn",
     [](B& s) { s.Cmd(t::kCmdWait).Arg("frames", Expr::Int(0)).Arg("ms", Expr::Int(0)), Mark(s, 1); }, 1, ""},
    {"AReturnFromInsideTheRoutinesLoopsClosesThem",
     [](B& s) {
       // The routine returns with a LOOP and an IF still open. A hundred calls are more than the
       // 63 levels allowed, so leaving even one level open per call would end in an error. The
       // jump keeps the script from running into SUB afterwards.
       s.Loop(Expr::Int(100)), s.Call("SUB"), s.EndLoop(), Mark(s, 9), s.Jump("IDLE");
       s.Label("SUB"), s.Loop(Expr::Int(-1)), s.If(kTrue), s.Return(), s.EndIf(), s.EndLoop();
     },
     9, ""},
    {"LoopEndWithoutLoop", [](B& s) { s.Cmd(t::kCmdLoopEnd); }, 0, "#108120"},
};
INSTANTIATE_TEST_SUITE_P(Loops, FlowCaseTest, ::testing::ValuesIn(kLoopCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// n nested IFs or LOOPs around one mark: 63 open at once are allowed, the
// 64th is refused before it touches the stack.
struct NestingCase {
  // Chooses which of the two stacks is filled: LOOPs when true, IFs when false.
  bool loops;
  int levels;
  const char* report;
};

void PrintTo(const NestingCase& c, std::ostream* out) { *out << (c.loops ? "LOOP x" : "IF x") << c.levels; }

class NestingTest : public FlowCommandsTest, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(NestingTest, SixtyThreeLevelsAtMost) {
  const NestingCase& c = GetParam();
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  // A loop count of 1 and a true condition let the innermost mark run exactly once, however deep
  // it lies.
  for (int i = 0; i < c.levels; ++i) c.loops ? s.Loop(Expr::Int(1)) : s.If(kTrue);
  Mark(s, 1);
  for (int i = 0; i < c.levels; ++i) c.loops ? s.EndLoop() : s.EndIf();
  s.Label("IDLE");
  s.Wait(1);
  s.Jump("IDLE");
  ASSERT_TRUE(LoadGame(Game(s)));
  Pass();
  const std::string report = TakeReport();
  if (*c.report == 0) {
    EXPECT_EQ(report, "");
    EXPECT_EQ(Counter(), 1);
  } else {
    EXPECT_TRUE(LastDialogShows(c.report)) << ::testing::PrintToString(fixture_.transcript());
    // The mark lies behind the refused command, so 0 shows that the task stopped there.
    EXPECT_EQ(Counter(), 0);
    // The refused 64th level must not have been counted: the depth stays at the 63 that were
    // opened.
    EXPECT_EQ(c.loops ? SystemTask().loop_depth : SystemTask().if_depth, kMaxStackDepth - 1);
  }
}

// Each stack is tried at its last allowed depth and one beyond it. The report names the level that
// was asked for, 64.
INSTANTIATE_TEST_SUITE_P(Limits, NestingTest,
                         ::testing::Values(NestingCase{false, 63, ""}, NestingCase{false, 64, "#101600 IF IF 64"},
                                           NestingCase{true, 63, ""}, NestingCase{true, 64, "#101600 LOOP LOOP 64"}));

// A routine in a second file gets integer, real and string arguments and
// returns values of each kind.
TEST_F(FlowCommandsTest, ACallAcrossFilesPassesArgumentsAndReturnsValues) {
  t::ScriptBuilder start, other;
  start.Label("SYSTEM_START");
  Mark(start, 1);
  // The three lists hold the integer, real and string arguments. The second integer is worked out
  // at the call, when the trace is 1, so 2 is passed.
  start.Call("SUB",
             {{Expr::Int(7), Expr::Var(1000) * Expr::Int(2)}, {Expr::Real(2.5)}, {Expr::Str("x") + Expr::Str("y")}});
  Mark(start, 3);
  start.Label("IDLE");
  start.Wait(1);
  start.Jump("IDLE");
  other.Label("SUB");
  Mark(other, 2);
  // Keeps the routine open at the end of the first pass, so its call level can be looked at from
  // outside.
  other.Wait(1);
  other.Return({{Expr::Int(40)}, {Expr::Real(0.25), Expr::Real(-1)}, {Expr::Str("done")}});
  ASSERT_TRUE(LoadGame(Game(start, &other)));

  Pass();
  TaskContext& task = SystemTask();
  EXPECT_EQ(Counter(), 12);
  EXPECT_EQ(task.call_depth, 1);
  EXPECT_EQ(task.script_file, 1);
  // Entry 0 belongs to the caller's level and entry 1 to the routine. Arguments count from 1
  // within their own kind, so the first real is reals[1] even though two integers came before it.
  const CallFrame& callee = *task.call_stack[1];
  EXPECT_EQ(callee.arguments.ints[1], 7);
  EXPECT_EQ(callee.arguments.ints[2], 2);  // evaluated when the call ran
  EXPECT_EQ(callee.arguments.reals[1], 2.5);
  EXPECT_EQ(callee.arguments.strings[1], "xy");
  // The counts are kept by kind: entries 0, 1 and 2 stand for the integer, real and string
  // arguments.
  EXPECT_EQ(callee.flags[0].count, 2);
  EXPECT_EQ(callee.flags[1].count, 1);
  EXPECT_EQ(callee.flags[2].count, 1);
  EXPECT_EQ(callee.flags[0].given[2], 1);
  EXPECT_EQ(callee.flags[0].given[3], 0);
  // The routine sees them through the system variables of its call level.
  engine().script->interpreter.current_task = &task;
  // Builds a read of one element. What it gives depends on the current task and its call level,
  // not on a stored global value.
  auto sys = [&](uint16_t number, int64_t e) { return Expr::Element(number, {Expr::Int(e)}); };
  EXPECT_EQ(EvalExprInt(engine(), sys(53, 2).bytes()), 2);
  EXPECT_EQ(EvalExprInt(engine(), sys(53, 3).bytes()), 0);  // beyond the count
  EXPECT_EQ(EvalExprReal(engine(), sys(54, 1).bytes()), 2.5);
  std::array<char, 64> text{};
  EXPECT_EQ(std::string(text.data(), EvalExprString(engine(), text, sys(55, 1).bytes())), "xy");
  EXPECT_EQ(EvalExprInt(engine(), sys(56, 1).bytes()), 1);
  EXPECT_EQ(EvalExprInt(engine(), sys(58, 2).bytes()), 0);
  EXPECT_EQ(EvalExprInt(engine(), sys(59, 1).bytes()), 1);
  // Set by the test and so taken back by the test before the next pass runs.
  engine().script->interpreter.current_task = nullptr;

  Pass();
  // The digits show the path: 1 before the call, 2 in the routine and 3 after the return.
  EXPECT_EQ(Counter(), 123);
  EXPECT_EQ(task.call_depth, 0);
  EXPECT_EQ(task.script_file, 0);
  // The returned values land in the caller's level, so they can still be read once the routine's
  // level is closed.
  const CallFrame& caller = *task.call_stack[0];
  EXPECT_EQ(caller.returns.ints[1], 40);
  EXPECT_EQ(caller.returns.reals[1], 0.25);
  EXPECT_EQ(caller.returns.reals[2], -1.0);
  EXPECT_EQ(caller.returns.strings[1], "done");
  EXPECT_EQ(caller.flags[4].count, 2);
  engine().script->interpreter.current_task = &task;
  EXPECT_EQ(EvalExprInt(engine(), sys(60, 1).bytes()), 40);
  EXPECT_EQ(EvalExprReal(engine(), sys(61, 2).bytes()), -1.0);
  EXPECT_EQ(std::string(text.data(), EvalExprString(engine(), text, sys(62, 1).bytes())), "done");
  EXPECT_EQ(EvalExprInt(engine(), sys(63, 1).bytes()), 1);
  EXPECT_EQ(EvalExprInt(engine(), sys(64, 2).bytes()), 0);
  engine().script->interpreter.current_task = nullptr;
  EXPECT_EQ(TakeReport(), "");
}

// A loop calls a routine in another file three times; the routine reads its
// arguments and the caller its return values through the system variables.
TEST_F(FlowCommandsTest, ALoopCallsARoutineThatReadsArgumentsAndReturnsValues) {
  // Names the kind of the element for the expression writer, as + must join strings but add
  // numbers.
  const auto sys = [](uint16_t number, t::ValueKind kind) { return Expr::Element(number, {Expr::Int(1)}).As(kind); };
  t::ScriptBuilder start, other;
  start.Label("SYSTEM_START");
  start.Loop(Expr::Int(3));
  start.Call("SUM", {{Expr::Var(48)}, {Expr::Real(0.5)}, {Expr::Str("a")}});
  // Round n passes n and gets 2 * n back, so the digits 2, 4 and 6 are appended and give 246. In
  // the same rounds the real total grows by 0.5 * 2.0 to 3.0, and the text by "ab".
  start.Assign(Expr::Var(1000), Expr::Var(1000) * Expr::Int(10) + sys(60, t::ValueKind::kInt));
  start.Assign(Expr::Var(1001), Expr::Var(1001).As(t::ValueKind::kReal) + sys(61, t::ValueKind::kReal));
  start.Assign(Expr::Var(1002), Expr::Var(1002).As(t::ValueKind::kString) + sys(62, t::ValueKind::kString));
  start.EndLoop();
  start.Label("IDLE");
  start.Wait(1);
  start.Jump("IDLE");
  other.Label("SUM");
  other.Return({{sys(53, t::ValueKind::kInt) * Expr::Int(2)},
                {sys(54, t::ValueKind::kReal) * Expr::Real(2.0)},
                {sys(55, t::ValueKind::kString) + Expr::Str("b")}});
  ASSERT_TRUE(LoadGame(Game(start, &other)));
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(Counter(), 246);
  EXPECT_EQ(ReadRealElement(engine(), 1001, 0), 3.0);
  // The result is a pointer, so it is checked for null before the text is compared.
  const std::string* text = ReadStringElement(engine(), 1002, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(*text, "ababab");
}

TEST_F(FlowCommandsTest, ACallWithOnlyItsLabelKeepsThePreviousArguments) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Call("SUB", {{Expr::Int(5)}, {}, {Expr::Str("kept")}});
  // Without argument lists the values of the earlier call at this level are not overwritten.
  s.Call("SUB");
  s.Label("IDLE");
  s.Wait(1);
  s.Jump("IDLE");
  s.Label("SUB");
  Count(s);
  s.Return();
  ASSERT_TRUE(LoadGame(Game(s)));
  Pass();
  EXPECT_EQ(Counter(), 2);
  const CallFrame& frame = *SystemTask().call_stack[1];
  EXPECT_EQ(frame.arguments.ints[1], 5);
  EXPECT_EQ(frame.arguments.strings[1], "kept");
  // The count does start again at 0, so the old values are still stored but no longer count as
  // passed.
  EXPECT_EQ(frame.flags[0].count, 0);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(FlowCommandsTest, ARoutineMayChangeItsOwnArguments) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Call("SUB", {{Expr::Int(10)}, {Expr::Real(2.5)}, {}});
  s.Label("IDLE");
  s.Wait(1);
  s.Jump("IDLE");
  s.Label("SUB");
  // Changes the passed value in place: 10 + 5 = 15. The line below makes 2.5 * 4.0 = 10 in the
  // same way.
  s.Assign(Expr::Element(53, {Expr::Int(1)}), Expr::Int(5), t::AssignOp::kAdd);
  s.Assign(Expr::Element(54, {Expr::Int(1)}), Expr::Real(4.0), t::AssignOp::kMultiply);
  // Real arguments take only set, add, subtract, multiply and divide;
  // arguments that were not passed are not written.
  s.Assign(Expr::Element(54, {Expr::Int(1)}), Expr::Int(3), t::AssignOp::kModulo);
  // Only one integer was passed, so element 2 lies beyond the count. The write has no effect, and
  // the later read gives "0".
  s.Assign(Expr::Element(53, {Expr::Int(2)}), Expr::Int(7));
  // Copies the arguments into ordinary variables, where the test can read them after the routine
  // has returned.
  s.Assign(Expr::Var(1000), Expr::Element(53, {Expr::Int(1)}));
  s.Assign(Expr::Var(1001), Expr::Element(54, {Expr::Int(1)}));
  s.Assign(Expr::Var(1002), Expr::Element(53, {Expr::Int(2)}).ToStr());
  s.Return();
  ASSERT_TRUE(LoadGame(Game(s)));
  Pass();
  // The modulo on a real argument and the write beyond the count are passed over without a
  // message.
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(ReadIntElement(engine(), 1000, 0), 15);
  EXPECT_EQ(ReadRealElement(engine(), 1001, 0), 10.0);
  EXPECT_EQ(*ReadStringElement(engine(), 1002, 0), "0");
}

// Each level counts once: calls from depth 0 to 62 succeed, the call from
// depth 63 is refused.
TEST_F(FlowCommandsTest, SixtyThreeNestedCallsAtMost) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  // The start label runs straight into the routine, so the first count happens at depth 0 without
  // a call.
  s.Label("SUB");
  Count(s);
  s.Call("SUB");
  s.Return();
  ASSERT_TRUE(LoadGame(Game(s)));
  Pass();
  // One count at depth 0 and one for each of the 63 calls that succeed make 64. The next call is
  // refused, and the depth stays at 63.
  EXPECT_EQ(Counter(), 64);
  EXPECT_EQ(SystemTask().call_depth, kMaxStackDepth - 1);
  EXPECT_FALSE(TakeReport().empty());
  EXPECT_TRUE(LastDialogShows("#101600 CALL CALL 64"));
}

struct ReturnErrorCase {
  const char* name;
  std::function<void(B&)> body;
  const char* report;
};
void PrintTo(const ReturnErrorCase& c, std::ostream* out) { *out << c.name; }
class CallErrorTest : public FlowCommandsTest, public ::testing::WithParamInterface<ReturnErrorCase> {};

TEST_P(CallErrorTest, IsReportedAndStopsTheTask) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  GetParam().body(s);
  // Must not be reached: a counter still at 0 proves that the error stopped the task and was not
  // merely reported.
  Count(s);
  ASSERT_TRUE(LoadGame(Game(s)));
  Pass();
  EXPECT_EQ(Counter(), 0);
  EXPECT_FALSE(TakeReport().empty());
  EXPECT_TRUE(LastDialogShows(GetParam().report)) << ::testing::PrintToString(fixture_.transcript());
}

// The label name is joined at run time, so the missing label can only be noticed when the call
// runs. A return with no call open is an error in the system task.
INSTANTIATE_TEST_SUITE_P(
    Calls, CallErrorTest,
    ::testing::Values(ReturnErrorCase{"UnknownLabel", [](B& s) { s.Call(Expr::Str("NO") + Expr::Str("WHERE")); },
                                      "#108180 NOWHERE"},
                      ReturnErrorCase{"ReturnAtTheSystemTasksTopLevel", [](B& s) { s.Return(); },
                                      "#101300 RETURN RETURN CALL"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

TEST_F(FlowCommandsTest, AReturnAtTheTopLevelEndsAnOrdinaryTask) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  // Keeps the system task busy in a loop of its own, so it does not run on into WORKER.
  s.Wait(1);
  s.Jump("SYSTEM_START");
  s.Label("WORKER");
  Count(s);
  s.Return();
  ASSERT_TRUE(LoadGame(Game(s)));
  // The task needs the label from the loaded scripts, so it is added after LoadGame.
  ASSERT_NE(AddTask("WORKER", 1, "WORKER"), nullptr);
  Pass();
  // A second pass shows that the finished task does not run again: the counter stays at 1.
  Pass();
  EXPECT_EQ(Counter(), 1);
  // The return also takes the task out of the object tree, and no report is made, unlike the same
  // command in the system task.
  EXPECT_EQ(FindObjectByPath(engine().core.objects.task.root(), "WORKER", FindMode::kLeaf), nullptr);
  EXPECT_EQ(TakeReport(), "");
}

}  // namespace
}  // namespace qv
