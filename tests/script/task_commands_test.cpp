// The task commands, run through the interpreter in compiled scripts.
#include "script/task_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "script/context_snapshot.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;
using B = t::ScriptBuilder;

// Loads one script per test, whose system part the test supplies, and offers access to the tasks,
// the counter and the last dialog. Tasks that must exist beforehand are added after Load and
// before the first Pass.
class TaskCommandsTest : public test::InterpreterFixture {
 protected:
  // "SYSTEM" runs `system` once and then idles; "SELF" ends its own task;
  // "WORK" counts in 1000 and idles; "STAY" waits a frame and jumps back to
  // itself.
  bool Load(const std::function<void(B&)>& system) {
    B s;
    WriteSystemThenIdle(s, system);
    s.Label("SELF");
    s.Cmd(t::kCmdEndTask);
    s.Label("WORK");
    // Adds 1 to variable 1000. Control then falls through into "STAY", which never comes back
    // here, so each start at "WORK" counts exactly once.
    s.Cmd(t::kCmdMath).Arg("result", Expr::Var(1000)).Arg("x", Expr::Var(1000) + Expr::Int(1)).Arg("abs", Expr::Int(1));
    s.Label("STAY");
    s.Wait(1);
    s.Jump("STAY");
    t::GameData game;
    // The texts keep their number and placeholders, so a dialog shows both which error was raised
    // and for what, as in "#101400 TASK NOPE".
    game.messages = {{108180, "#108180 %s"}, {101293, "#101293 %s %s"}, {101400, "#101400 %s %s"},
                     {101420, "#101420 %s"}, {101140, "#101140"}, {101300, "#101300 %s %s %s"}};
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1000, t::VariableType::kInt, {}, int64_t{0}});
    // The 77 here and the "old" below are markers: finding them unchanged shows that a command
    // wrote nothing.
    game.definitions.push_back({t::VariableScope::kGlobal, 1, 0, 1001, t::VariableType::kInt, {}, int64_t{77}});
    game.definitions.push_back(
        {t::VariableScope::kGlobal, 1, 0, 1002, t::VariableType::kString, {}, Expr::Str("old").bytes()});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    return LoadGame(game);
  }
  int64_t Counter() { return ReadIntElement(engine(), 1000, 0); }
  // Gives null when no task has that path, which is how the tests see that a task has ended.
  ObjectNode* Task(std::string_view path) {
    return FindObjectByPath(engine().core.objects.task.root(), path, FindMode::kLeaf);
  }
  // Searches the last transcript entry only, and answers false when there is none.
  bool LastDialogShows(std::string_view text) {
    const std::vector<std::string> lines = fixture_.transcript();
    return !lines.empty() && lines.back().find(text) != std::string::npos;
  }
};

TEST_F(TaskCommandsTest, ATaskStartsAtItsLabelWithItsParameters) {
  ASSERT_TRUE(Load([](B& s) {
    s.Cmd(t::kCmdTask)
        .Arg("name", Expr::Str("W"))
        .Arg("label", Expr::Str("WORK"))
        .Arg("priority", Expr::Int(7))
        .Arg("i1", Expr::Int(5))
        .Arg("i10", Expr::Int(-3))
        .Arg("r2", Expr::Int(9));
  }));
  Pass();
  ObjectNode* node = Task("W");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->priority, 7);
  // Parameter keywords count from 1 and the arrays from 0, so i1 lands in element 0, i10 in
  // element 9 and r2 in element 1. The integer 9 given for r2 is stored as a real.
  const TaskContext& task = *TaskContextOf(node);
  EXPECT_EQ(task.int_parameters[0], 5);
  EXPECT_EQ(task.int_parameters[9], -3);
  EXPECT_EQ(task.real_parameters[1], 9.0);
  // The counter is read only after this second pass, so the test does not depend on whether a new
  // task already runs in the pass that creates it.
  Pass();
  EXPECT_EQ(Counter(), 1);  // it counts once, then stays
  Pass();
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(TakeReport(), "");
}

// The operators on an existing task's priority (10): subtract, multiply and
// divide stop at 1, division by zero keeps it.
struct PriorityCase {
  AssignOp op;
  // The right-hand operand; the left one is the task's priority of 10.
  int64_t value;
  int64_t expected;
};
class PriorityTest : public TaskCommandsTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(PriorityTest, AppliesItsOperator) {
  const PriorityCase c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    // The cast turns the engine's operator into the one of the script builder, which works only
    // while both enums use the same numbers.
    s.Cmd(t::kCmdTask).Arg("name", Expr::Str("W")).Arg("priority", Expr::Int(c.value), static_cast<t::AssignOp>(c.op));
  }));
  // The task has to exist already: the command gives no label, and without one a missing task is
  // an error.
  ASSERT_NE(AddTask("W", 10, "STAY"), nullptr);
  Pass();
  EXPECT_EQ(Task("W")->priority, c.expected);
  EXPECT_EQ(TakeReport(), "");
}

// With a priority of 10, subtracting 20 gives -10 and multiplying by 0 gives 0, and both are
// raised to 1. Dividing by 3 gives 3, without the fraction. Setting has no lower limit, so -4
// stays.
INSTANTIATE_TEST_SUITE_P(Operators, PriorityTest,
                         ::testing::Values(PriorityCase{AssignOp::kSet, -4, -4}, PriorityCase{AssignOp::kAdd, 5, 15},
                                           PriorityCase{AssignOp::kSubtract, 20, 1},
                                           PriorityCase{AssignOp::kMultiply, 0, 1},
                                           PriorityCase{AssignOp::kDivide, 0, 10},
                                           PriorityCase{AssignOp::kDivide, 3, 3}));

// A task restarted while inside a call, an IF and a loop starts at the top
// level: a later RETURN there ends it instead of going back into the old
// call.
TEST_F(TaskCommandsTest, ARestartLeavesNoStaleStackEntries) {
  ASSERT_TRUE(Load([](B& s) {
    // Puts the restart into the second pass, after the test has set the depths by hand.
    s.Wait(1);
    s.Cmd(t::kCmdTask).Arg("name", Expr::Str("W")).Arg("label", Expr::Str("WORK"));
  }));
  TaskContext* task = AddTask("W", 1, "STAY");
  ASSERT_NE(task, nullptr);
  task->run_flag1 = 0;  // held, so only the restart moves it
  // The depths stand in for a task stopped in the middle of nested blocks; no script has to get
  // there.
  task->call_depth = 2;
  task->if_depth = 3;
  task->loop_depth = 1;
  Pass();
  Pass();
  // Read through the pointer from before the restart, which therefore has to reuse the task's
  // context and not replace it.
  EXPECT_EQ(task->call_depth, 0);
  EXPECT_EQ(task->if_depth, 0);
  EXPECT_EQ(task->loop_depth, 0);
  EXPECT_EQ(TakeReport(), "");
}

TEST_F(TaskCommandsTest, EndedTasksNoLongerRun) {
  ASSERT_TRUE(Load([](B& s) {
    s.Wait(1);
    // Comes after the wait, so "W" gets one pass in which to count before it is ended.
    s.Cmd(t::kCmdEndTask).Arg("name", Expr::Str("W"));
  }));
  ASSERT_NE(AddTask("W", 1, "WORK"), nullptr);
  // "SELF" ends itself before it would count.
  ASSERT_NE(AddTask("SELF", 1, "SELF"), nullptr);
  Pass();
  // The 1 comes from "W" alone. Had "SELF" run on past its end command, it would have fallen into
  // "WORK" and made it 2.
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(Task("SELF"), nullptr);
  Pass();
  EXPECT_EQ(Task("W"), nullptr);
  Pass();
  EXPECT_EQ(Counter(), 1);
  EXPECT_EQ(TakeReport(), "");
}

// Questions about a held task "W" (priority 9, run flags 1 and 3, IF depth
// 2, loop depth 1, at "STAY"); the answer lands in 1001 (integer) or 1002
// (string).
struct InfoCase {
  const char* name;
  const char* task;
  // Each is passed as a keyword with the value 1, in this order.
  std::vector<const char*> questions;
  int64_t number;        // expected in 1001
  // Also picks the result variable: 1002 when set, 1001 when null. A "*" stands for the snapshot
  // text, which is worked out at run time; `number` is not looked at when a text is given.
  const char* text;      // expected in 1002 when not null
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw contents.
void PrintTo(const InfoCase& c, std::ostream* out) { *out << c.name; }
class TaskInfoTest : public TaskCommandsTest, public ::testing::WithParamInterface<InfoCase> {};

TEST_P(TaskInfoTest, AnswersTheFirstQuestionGiven) {
  const InfoCase& c = GetParam();
  ASSERT_TRUE(Load([&](B& s) {
    s.Wait(1);
    auto info = s.Cmd(t::kCmdTaskInfo);
    info.Arg("name", Expr::Str(c.task)).Arg("result", Expr::Var(c.text != nullptr ? 1002 : 1001));
    for (const char* question : c.questions) info.Arg(question, Expr::Int(1));
  }));
  TaskContext* task = AddTask("W", 9, "STAY");
  ASSERT_NE(task, nullptr);
  task->run_flag1 = 1;
  task->run_flag2 = 2;
  Pass();  // W waits at its first instruction
  task->run_flag2 = 3;
  task->run_flag1 = 0;  // held from now on
  // Set only once "W" is held, so its own instructions cannot change the depths before the
  // question is asked.
  task->if_depth = 2;
  task->loop_depth = 1;
  Pass();
  EXPECT_EQ(TakeReport(), "");
  if (c.text == nullptr) {
    EXPECT_EQ(ReadIntElement(engine(), 1001, 0), c.number);
  } else {
    const std::string* answer = ReadStringElement(engine(), 1002, 0);
    ASSERT_NE(answer, nullptr);
    // The expected snapshot is taken after the command ran. It still matches because the held task
    // has not moved in between.
    EXPECT_EQ(*answer, *c.text == '*' ? ContextSnapshotText(engine(), *task) : std::string(c.text));
  }
}

// With several questions the command's own order decides, not that of the arguments: asking for
// if_depth and then priority gives 9. A missing task is no error here but answers 0 or an empty
// text, and a file name asked into an integer variable leaves the 77 without a report.
INSTANTIATE_TEST_SUITE_P(
    Questions, TaskInfoTest,
    ::testing::Values(InfoCase{"Exists", "W", {"exists"}, 1, nullptr},
                      InfoCase{"MissingTaskGivesZero", "NOPE", {"exists"}, 0, nullptr},
                      InfoCase{"MissingTaskGivesEmptyText", "NOPE", {"file_name"}, 0, ""},
                      InfoCase{"RunFlag2", "W", {"run2"}, 3, nullptr},
                      InfoCase{"PriorityComesBeforeDepths", "W", {"if_depth", "priority"}, 9, nullptr},
                      InfoCase{"IfDepth", "W", {"if_depth"}, 2, nullptr},
                      InfoCase{"LoopDepth", "W", {"loop_depth"}, 1, nullptr},
                      InfoCase{"CallDepth", "W", {"call_depth"}, 0, nullptr},
                      InfoCase{"FileName", "W", {"file_name"}, 0, "start.txt"},
                      InfoCase{"FileNameNeedsAStringVariable", "W", {"file_name"}, 77, nullptr},
                      InfoCase{"Snapshot", "W", {"snapshot"}, 0, "*"},
                      InfoCase{"NoQuestionWritesNothing", "W", {}, 77, nullptr}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// A task's snapshot taken with command 97 puts it back with command 95.
TEST_F(TaskCommandsTest, ASnapshotRoundTripRestoresTheStacks) {
  ASSERT_TRUE(Load([](B& s) {
    // The snapshot passes through string variable 1002, where it waits from the first pass to the
    // second.
    s.Cmd(t::kCmdTaskInfo).Arg("name", Expr::Str("W")).Arg("result", Expr::Var(1002)).Arg("snapshot", Expr::Int(1));
    s.Wait(1);
    s.Cmd(t::kCmdTask).Arg("name", Expr::Str("W")).Arg("snapshot", Expr::Var(1002).As(t::ValueKind::kString));
  }));
  TaskContext* task = AddTask("W", 1, "STAY");
  ASSERT_NE(task, nullptr);
  // Holding the task keeps it from running on from the values set below, so they reach the
  // snapshot unchanged.
  task->run_flag1 = 0;
  task->if_depth = 2;
  task->loop_depth = 1;
  task->instruction_index = 3;
  Pass();
  // Wiped between saving and restoring, so the values checked at the end can only come from the
  // snapshot.
  task->if_depth = task->loop_depth = 0;
  task->instruction_index = 0;
  Pass();
  EXPECT_EQ(TakeReport(), "");
  EXPECT_EQ(task->if_depth, 2);
  EXPECT_EQ(task->loop_depth, 1);
  EXPECT_EQ(task->instruction_index, 3);
  ASSERT_NE(task->script, nullptr);
}

TEST_F(TaskCommandsTest, RunAgainAsksForAnotherPassFromItsPriority) {
  ASSERT_TRUE(Load([](B& s) { s.Cmd(t::kCmdTask).Arg("rerun", Expr::Int(1)).Arg("priority", Expr::Int(5)); }));
  // Read before the pass, so that the later check compares with the task's real starting priority.
  const int64_t before = Task("SYSTEM")->priority;
  Pass();
  EXPECT_EQ(engine().frame.rerun_request, 1);
  EXPECT_EQ(engine().script->interpreter.rerun_priority, 5);
  EXPECT_EQ(Task("SYSTEM")->priority, before);  // with keyword 37 the priority is the pass's, not the task's
  EXPECT_EQ(TakeReport(), "");
}

struct TaskErrorCase {
  const char* name;
  // Becomes the system part of the script, so the failing command is run by the "SYSTEM" task
  // itself.
  std::function<void(B&)> body;
  // A part of the dialog text that is enough to identify the error; it need not be the whole text.
  const char* report;
};
void PrintTo(const TaskErrorCase& c, std::ostream* out) { *out << c.name; }
class TaskErrorTest : public TaskCommandsTest, public ::testing::WithParamInterface<TaskErrorCase> {};

TEST_P(TaskErrorTest, IsReported) {
  ASSERT_TRUE(Load(GetParam().body));
  Pass();
  // Two things are required: that a report was raised at all, and that the last dialog names the
  // right error.
  EXPECT_FALSE(TakeReport().empty());
  EXPECT_TRUE(LastDialogShows(GetParam().report)) << ::testing::PrintToString(fixture_.transcript());
}

// ENDTASK without a name means the running task, so both ways of ending "SYSTEM" give the same
// error. Asking whether a task exists into a string variable is reported, whereas a file name
// asked into an integer variable passes silently in the cases above.
INSTANTIATE_TEST_SUITE_P(
    Errors, TaskErrorTest,
    ::testing::Values(
        TaskErrorCase{"MissingTaskWithoutLabel", [](B& s) { s.Cmd(t::kCmdTask).Arg("name", Expr::Str("NOPE")); },
                      "#101400 TASK NOPE"},
        TaskErrorCase{"GroupPath", [](B& s) { s.Cmd(t::kCmdTask).Arg("name", Expr::Str("G/")); },
                      "#101293 TASK G"},
        TaskErrorCase{"UnknownLabel",
                      [](B& s) { s.Cmd(t::kCmdTask).Arg("name", Expr::Str("W")).Arg("label", Expr::Str("NOWHERE")); },
                      "#108180 NOWHERE"},
        TaskErrorCase{"EndTheSystemTaskItself", [](B& s) { s.Cmd(t::kCmdEndTask); }, "#101420 ENDTASK"},
        TaskErrorCase{"EndTheSystemTaskByName",
                      [](B& s) { s.Cmd(t::kCmdEndTask).Arg("name", Expr::Str("SYSTEM")); }, "#101420 ENDTASK"},
        TaskErrorCase{"ExistsIntoAStringVariable",
                      [](B& s) { s.Cmd(t::kCmdTaskInfo).Arg("result", Expr::Var(1002)).Arg("exists", Expr::Int(1)); },
                      "#101140"},
        TaskErrorCase{"EndAMissingTask", [](B& s) { s.Cmd(t::kCmdEndTask).Arg("name", Expr::Str("NOPE")); },
                      "#101400 ENDTASK NOPE"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace qv
