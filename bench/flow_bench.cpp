// The control-flow commands through the interpreter: one loop iteration
// (LOOP n with an empty body: the loop-end instruction), and one iteration
// whose body calls a routine that returns at once. The difference between
// the two is a call and return pair.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "core/engine.h"
#include "core/object_roots.h"
#include "engine/headless_start.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/interpreter.h"
#include "script/project_tables.h"
#include "script/script_state.h"
#include "script/task_context.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/game_builder.h"

namespace qv {
namespace {

namespace t = tools;

constexpr int64_t kIterations = 1 << 20;

// A headless engine whose "SYSTEM" task runs `script` from its first
// instruction in every pass.
struct FlowEngine {
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);
  TaskContext* task = nullptr;

  explicit FlowEngine(const t::BuiltScript& script) {
    t::GameData game;
    game.scripts.push_back({"flow.txt", 0, script});
    for (auto& [name, data] : t::BuildGameFiles(game)) engine->core.files.compiler_files.push_back({name, data});
    if (StartEngineHeadless(*engine) != 0) std::abort();
    task = TaskContextOf(FindObjectByPath(engine->core.objects.task.root(), "SYSTEM", FindMode::kLeaf));
  }

  // One pass: the whole loop, which ends with a wait of one frame.
  void Run() {
    task->instruction_index = 0;
    task->frames_to_wait = 0;
    ++engine->frame.task_pass_id;
    RunScriptTasks(*engine, engine->core.objects.task.root());
    if (task->loop_depth != 0 || task->call_depth != 0 || !engine->core.errors.composed.empty()) std::abort();
  }
};

void RunLoop(benchmark::State& state, FlowEngine& bench) {
  for (auto _ : state) bench.Run();
  state.SetItemsProcessed(state.iterations() * kIterations);
  state.counters["ns_per_iteration"] = benchmark::Counter(
      static_cast<double>(state.iterations() * kIterations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EmptyLoopIteration(benchmark::State& state) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Loop(t::Expr::Int(kIterations)).EndLoop().Wait(1);
  FlowEngine bench(s.Build());
  RunLoop(state, bench);
}
BENCHMARK(BM_EmptyLoopIteration)->Unit(benchmark::kMillisecond);

void BM_LoopIterationWithCallAndReturn(benchmark::State& state) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Loop(t::Expr::Int(kIterations)).Call("SUB").EndLoop().Wait(1);
  s.Label("SUB").Return();
  FlowEngine bench(s.Build());
  RunLoop(state, bench);
}
BENCHMARK(BM_LoopIterationWithCallAndReturn)->Unit(benchmark::kMillisecond);

void BM_LoopIterationWithCallArguments(benchmark::State& state) {
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Loop(t::Expr::Int(kIterations));
  s.Call("SUB", {{t::Expr::Int(1), t::Expr::Int(2)}, {t::Expr::Real(0.5)}, {t::Expr::Str("text")}});
  s.EndLoop().Wait(1);
  s.Label("SUB").Return({{t::Expr::Int(3)}, {}, {}});
  FlowEngine bench(s.Build());
  RunLoop(state, bench);
}
BENCHMARK(BM_LoopIterationWithCallArguments)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
