/*
 * Turns a task's IF, call and loop stacks, position and script name into text and reads that text
 * back into another task. The fixture loads two scripts and fills the shared system task with
 * distinct values, so a swapped or lost field shows up as a wrong number. The tests then check the
 * exact layout, the round trip, name lookup, refusal of damaged text, and behaviour at the stack
 * limit. A refused restore returns 0 with a report and changes nothing in the target; a null task
 * gives -1.
 */
#include "script/context_snapshot.h"

#include <gtest/gtest.h>

#include <string>

#include "script/flow_commands.h"
#include "script/system_variable_numbers.h"
#include "script/task_context.h"
#include "tests/script/interpreter_fixture.h"

namespace qv {
namespace {

namespace t = tools;

class ContextSnapshotTest : public test::InterpreterFixture {
 protected:
  // The two message texts are their own numbers, so a test can tell from the report which error
  // was raised. The order of the scripts matters: start.txt becomes script file 0 and Other.txt
  // script file 1, and both names are 9 bytes long.
  ContextSnapshotTest() {
    t::GameData game;
    game.messages = {{900000, "#900000"}, {102130, "#102130"}};
    t::ScriptBuilder start, other;
    start.Label("SYSTEM_START").Wait(1);
    other.Label("OTHER").Wait(1);
    game.scripts.push_back({"start.txt", 0, start.Build()});
    game.scripts.push_back({"Other.txt", 0, other.Build()});
    EXPECT_TRUE(LoadGame(game));
  }

  // IF depth 2, call depth 1, loop depth 1, in start.txt.
  TaskContext& Sample() {
    // This is the live system task, not a copy: a second call writes the same values over any
    // change a test made in between.
    TaskContext& task = SystemTask();
    for (int i = 0; i < 2; ++i) {
      task.if_stack[static_cast<size_t>(i)] = std::make_unique<BlockEntry>(BlockEntry{uint8_t(i), 10 + i, 20 + i});
    }
    task.if_depth = 2;
    task.call_stack[0]->if_depth = 1;
    task.call_stack[0]->loop_depth = 2;
    task.call_stack[0]->return_index = 77;
    task.call_stack[0]->script_file = 1;
    task.call_depth = 1;
    *task.loop_stack[0] = LoopEntry{3, 5, 9, -5, (int64_t{1} << 32) + 3};
    task.loop_depth = 1;
    task.text_end_values = {-2, 99};
    task.instruction_index = 1234;
    return task;
  }
};

// Numbers are written as letters, 'a' for 0 to 'p' for 15, high half first: depth 2 is "ac" and
// index 10 is "aaaaaaak". An IF entry takes 2 + 8 + 8 = 18 letters. With loop_depth at 0 the
// filled loop entry adds nothing, since the depths decide what is written, not the occupied slots.
TEST_F(ContextSnapshotTest, TheLengthFollowsTheDepthsAndTheName) {
  TaskContext& task = Sample();
  task.loop_depth = 0;
  // 38 + 2 x 18 + 20 + 9 bytes of "start.txt".
  const std::string text = ContextSnapshotText(engine(), task);
  EXPECT_EQ(text.size(), 103u);
  EXPECT_EQ(text.substr(0, 8), std::string("\1\2\3\4\5\6\7\10"));
  EXPECT_EQ(text.substr(8, 2), "ac");                // IF depth 2
  EXPECT_EQ(text.substr(10, 2), "aa");               // loop depth 0 at the first IF
  EXPECT_EQ(text.substr(12, 8), "aaaaaaak");         // its IF index 10
  EXPECT_EQ(text.substr(text.size() - 9), "start.txt");

  // One byte less than the 103 needed, so the write must fail instead of cutting the text.
  char small[102];
  EXPECT_EQ(WriteContextSnapshot(engine(), small, &task), -1);
  EXPECT_EQ(WriteContextSnapshot(engine(), small, nullptr), -1);
}

TEST_F(ContextSnapshotTest, ARestoreRebuildsTheStacksPositionAndFile) {
  const std::string text = ContextSnapshotText(engine(), Sample());
  TaskContext fresh;
  // Starts at the other script, so the 0 expected below can only come from the name in the
  // snapshot.
  fresh.script_file = 1;
  ASSERT_EQ(RestoreContextSnapshot(engine(), text, &fresh), static_cast<int>(text.size()));
  EXPECT_EQ(fresh.if_depth, 2);
  EXPECT_EQ(fresh.if_stack[1]->loop_depth, 1);
  EXPECT_EQ(fresh.if_stack[1]->if_index, 11);
  EXPECT_EQ(fresh.if_stack[1]->end_index, 21);
  EXPECT_EQ(fresh.call_depth, 1);
  EXPECT_EQ(fresh.call_stack[0]->if_depth, 1);
  EXPECT_EQ(fresh.call_stack[0]->loop_depth, 2);
  EXPECT_EQ(fresh.call_stack[0]->return_index, 77);
  EXPECT_EQ(fresh.call_stack[0]->script_file, 1);
  EXPECT_EQ(fresh.loop_depth, 1);
  // The counters travel as their low 32 bits and come back sign-extended.
  EXPECT_EQ(fresh.loop_stack[0]->counter, -5);
  EXPECT_EQ(fresh.loop_stack[0]->count, 3);
  EXPECT_EQ(fresh.text_end_values[0], -2);
  EXPECT_EQ(fresh.instruction_index, 1234);
  EXPECT_EQ(fresh.script_file, 0);
  EXPECT_TRUE(TakeReport().empty());
}

TEST_F(ContextSnapshotTest, NamesMatchWithoutRegardToCase) {
  TaskContext& task = Sample();
  task.script_file = 1;
  std::string text = ContextSnapshotText(engine(), task);
  // Replaces the last 9 bytes in place; the stored name has the same length, so nothing else in
  // the text moves.
  text.replace(text.size() - 9, 9, "OTHER.TXT");
  TaskContext fresh;
  EXPECT_GT(RestoreContextSnapshot(engine(), text, &fresh), 0);
  EXPECT_EQ(fresh.script_file, 1);
}

TEST_F(ContextSnapshotTest, DamagedSnapshotsAreRefusedAndLeaveTheTaskAsItWas) {
  const std::string good = ContextSnapshotText(engine(), Sample());
  struct Case {
    const char* name;
    std::string text;
    const char* message;
  };
  std::string deep = good;
  // "eb" is 4 x 16 + 1 = 65. The "aa" put in with it is erased again on the next line, so the
  // length stays the same and only the depth is wrong.
  deep.replace(8, 2, "ebaa");  // IF depth 65
  deep.erase(10, 2);
  std::string not_letters = good;
  not_letters[12] = 'z';
  std::string unknown = good;
  // Same length as "start.txt" and otherwise intact, so the failure comes from the name lookup and
  // has its own message.
  unknown.replace(unknown.size() - 9, 9, "gone.txtx");
  const Case cases[] = {
      {"wrong magic", "\1\2\3\4\5\6\7\11" + good.substr(8), "#900000"},
      {"depth beyond 64", deep, "#900000"},
      {"a letter outside a..p", not_letters, "#900000"},
      {"cut short", good.substr(0, good.size() - 1), "#900000"},
      {"cut inside a number", good.substr(0, 30), "#900000"},
      {"empty", "", "#900000"},
      {"unknown script", unknown, "#102130"},
  };
  for (const Case& c : cases) {
    TaskContext task;
    // Differs from the 1234 in the snapshot. In the unknown script case the stacks and position
    // are readable and only the name at the end fails, so this catches a restore that writes to
    // the task before everything has been checked.
    task.instruction_index = 5;
    EXPECT_EQ(RestoreContextSnapshot(engine(), c.text, &task), 0) << c.name;
    EXPECT_NE(TakeReport().find(c.message), std::string::npos) << c.name;
    EXPECT_EQ(task.if_depth, 0) << c.name;
    EXPECT_EQ(task.instruction_index, 5) << c.name;
  }
  EXPECT_EQ(RestoreContextSnapshot(engine(), good, nullptr), -1);
}

// The depths kept inside the entries come back as the task's depths when a
// call returns or a loop or block is left: one beyond the stacks is damage.
TEST_F(ContextSnapshotTest, DepthsInsideTheEntriesAreBoundedLikeTheStacks) {
  const struct {
    const char* name;
    void (*damage)(TaskContext&, uint8_t);
  } fields[] = {
      {"loop depth of an IF", [](TaskContext& t, uint8_t d) { t.if_stack[1]->loop_depth = d; }},
      {"IF depth of a call", [](TaskContext& t, uint8_t d) { t.call_stack[0]->if_depth = d; }},
      {"loop depth of a call", [](TaskContext& t, uint8_t d) { t.call_stack[0]->loop_depth = d; }},
      {"IF depth of a loop", [](TaskContext& t, uint8_t d) { t.loop_stack[0]->if_depth = d; }},
  };
  for (const auto& field : fields) {
    // 65 is the first value past the limit; 200 and 255 would turn negative if a depth were read
    // as a signed byte.
    for (const uint8_t depth : {uint8_t{65}, uint8_t{200}, uint8_t{255}}) {
      // Sample() resets the damage of the previous round, so one field at a time is out of range.
      field.damage(Sample(), depth);
      const std::string text = ContextSnapshotText(engine(), SystemTask());
      TaskContext fresh;
      EXPECT_EQ(RestoreContextSnapshot(engine(), text, &fresh), 0) << field.name << " " << int{depth};
      EXPECT_NE(TakeReport().find("#900000"), std::string::npos) << field.name;
      EXPECT_EQ(fresh.if_depth, 0) << field.name;
    }
    // The limit itself is valid: a full stack has depth 64, and only larger values are refused.
    field.damage(Sample(), kMaxStackDepth);
    TaskContext fresh;
    EXPECT_GT(RestoreContextSnapshot(engine(), ContextSnapshotText(engine(), SystemTask()), &fresh), 0) << field.name;
  }
}

// A restored task at the full call depth reads its call values through a
// frame past the stack: nothing there, and no access outside it.
TEST_F(ContextSnapshotTest, ATaskAtTheFullDepthsReadsNoFramePastItsStacks) {
  TaskContext& task = SystemTask();
  task.call_depth = kMaxStackDepth;
  task.loop_depth = kMaxStackDepth;
  // The calls below take no task and work on the current one. It is cleared again at the end of
  // the test.
  engine().script->interpreter.current_task = &task;
  EXPECT_EQ(ReadTaskCallInt(engine(), system_variable::kCallIntArgument, 1), 0);
  EXPECT_EQ(ReadTaskCallString(engine(), system_variable::kCallStringArgument, 1), "");
  AssignTaskCallArgument(engine(), system_variable::kCallIntArgument, 1, 0, 5, 0.0);
  engine().script->interpreter.current_task = nullptr;
}

TEST_F(ContextSnapshotTest, FullStacksFitTheLongestSnapshot) {
  TaskContext& task = SystemTask();
  for (int i = 0; i < kMaxStackDepth; ++i) {
    task.if_stack[static_cast<size_t>(i)] = std::make_unique<BlockEntry>();
    task.call_stack[static_cast<size_t>(i)] = std::make_unique<CallFrame>();
    task.loop_stack[static_cast<size_t>(i)] = std::make_unique<LoopEntry>();
  }
  task.if_depth = task.call_depth = task.loop_depth = kMaxStackDepth;
  const std::string text = ContextSnapshotText(engine(), task);
  // The longest snapshot reserves kSnapshotNameLimit bytes for the name, of which "start.txt" uses
  // 9.
  EXPECT_EQ(text.size(), kMaxSnapshotBytes - kSnapshotNameLimit + 9);
  TaskContext fresh;
  EXPECT_EQ(RestoreContextSnapshot(engine(), text, &fresh), static_cast<int>(text.size()));
  EXPECT_EQ(fresh.loop_depth, kMaxStackDepth);
}

}  // namespace
}  // namespace qv
