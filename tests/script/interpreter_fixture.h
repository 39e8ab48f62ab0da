// A game written to a temporary program folder and loaded the way start-up
// loads it, with the task tree's first tasks, so that tests run compiled
// scripts through the interpreter. Commands the tests need that the engine
// does not have yet are test doubles installed in the handler table before
// any script file is linked.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/object_tree.h"
#include "engine/headless_start.h"
#include "script/command_table.h"
#include "script/interpreter.h"
#include "script/label_table.h"
#include "script/project_tables.h"
#include "script/script_state.h"
#include "script/task_context.h"
#include "tests/core/engine_fixture.h"
#include "tools/game_builder.h"
#include "tools/command_numbers.h"
#include "tools/script_builder.h"

namespace qv::test {

class InterpreterFixture : public ::testing::Test {
 public:
  InterpreterFixture() = default;
  // `adjust` changes the headless platform's options before it is made.
  explicit InterpreterFixture(const std::function<void(platform::PlatformOptions&)>& adjust) : fixture_({}, adjust) {}

  // The "SYSTEM" task's script: from "SYSTEM_START" it runs `body` once,
  // then idles at "IDLE" (a frame's wait, then back). A test's own labels
  // follow.
  static void WriteSystemThenIdle(tools::ScriptBuilder& s, const std::function<void(tools::ScriptBuilder&)>& body) {
    s.Label("SYSTEM_START");
    body(s);
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
  }

  // A game whose "SYSTEM" task runs `body` once, then sets the global
  // integer `ran_variable` to 1 and idles: the variable tells whether the
  // instructions under test let the task go on.
  static tools::GameData RunOnceGame(const std::function<void(tools::ScriptBuilder&)>& body, uint16_t ran_variable) {
    tools::ScriptBuilder s;
    WriteSystemThenIdle(s, [&](tools::ScriptBuilder& system) {
      body(system);
      system.Cmd(tools::kCmdAssign).Arg("target", tools::Expr::Var(ran_variable)).Arg("value", tools::Expr::Int(1));
    });
    tools::GameData game;
    game.definitions.push_back(
        {tools::VariableScope::kGlobal, 1, 0, ran_variable, tools::VariableType::kInt, {}, int64_t{0}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    return game;
  }

  Engine& engine() { return fixture_.engine(); }
  platform::Platform& platform() { return fixture_.platform(); }

  // Writes the game, loads its tables, installs `doubles` (command number,
  // handler) and points "SYSTEM" at "SYSTEM_START". False when any step
  // failed.
  bool LoadGame(const tools::GameData& game, std::vector<std::pair<int, CommandHandler>> doubles = {}) {
    tools::WriteFilesToFolder(tools::BuildGameFiles(game), fixture_.root.Join("Game Folder"));
    return StartEngineHeadless(engine(), [&](Engine& started) {
             for (const auto& [command, handler] : doubles) started.script->handlers[static_cast<size_t>(command)] = handler;
           }) == 0;
  }

  // A task at `path` below the task root, started at `label`.
  TaskContext* AddTask(const std::string& path, int64_t priority, const std::string& label, bool group = false) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.task, path, group, priority);
    TaskContext* context = AttachTaskContext(engine(), node);
    if (context == nullptr || group) return context;
    const LabelRecord& record = engine().script->project.labels.labels.at(
        static_cast<size_t>(FindLabel(engine().script->project.labels, label)));
    EXPECT_TRUE(EnterScriptFile(engine(), *context, record.script_file, static_cast<int32_t>(record.instruction)));
    return context;
  }

  // One pass of the tasks, as a frame step runs it.
  void Pass() {
    ++engine().frame.task_pass_id;
    RunScriptTasks(engine(), engine().core.objects.task.root());
  }

  TaskContext& SystemTask() {
    return *TaskContextOf(FindObjectByPath(engine().core.objects.task.root(), "SYSTEM", FindMode::kLeaf));
  }

  // The last report's text, and a fresh start for the next.
  std::string TakeReport() {
    std::string text = engine().core.errors.composed;
    engine().core.errors.composed.clear();
    engine().run.flags.quit = false;
    return text;
  }

  EngineFixture fixture_;
};

}  // namespace qv::test
