// The interpreter's inner loop: script instructions per second on one core.
// The counting loop runs on two stand-ins, so that the figure is the
// interpreter's own dispatch: a no-op instruction and a count-and-jump
// instruction, each a linked handler called through the interpreter like
// any command. Beside it, in the same run, a loop of real commands: an
// assignment, IF and its end, a second assignment, a call with arguments
// and its return, and the loop's end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "bench/bench_report.h"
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

int64_t g_count = 0;
int64_t g_limit = 0;

// Counts one turn of the loop and jumps back to its top, or ends the turn.
int CountAndJump(Engine& engine) {
  if (++g_count >= g_limit) return -1;
  engine.script->interpreter.current_task->instruction_index = 0;
  return 0;
}

// The same, after fetching its argument (an expression over a variable),
// as every real command does.
int FetchCountAndJump(Engine& engine) {
  if (FetchCommandArgs(engine, t::kCmdWait) != 0) return -1;
  benchmark::DoNotOptimize(ArgValue(engine, 0));
  return CountAndJump(engine);
}

// A headless engine whose "SYSTEM" task runs `loop`; the game's files come
// from memory, as the compiler hands them over.
struct LoopEngine {
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);

  LoopEngine(const t::BuiltScript& loop, CommandHandler counter) {
    t::GameData game;
    game.definitions.push_back({t::VariableScope::kGlobal, 0, 0, 1000, t::VariableType::kInt, {}, int64_t{41}});
    game.scripts.push_back({"loop.txt", 0, loop});
    for (auto& [name, data] : t::BuildGameFiles(game)) engine->core.files.compiler_files.push_back({name, data});
    // Without a counter the script's own commands run as they are.
    const auto install_counter = [counter](Engine& started) {
      if (counter != nullptr) started.script->handlers[t::kCmdWait] = counter;
    };
    if (StartEngineHeadless(*engine, install_counter) != 0) std::abort();
  }

  // One turn of `iterations` loop iterations.
  void Run(int64_t iterations) {
    g_count = 0;
    g_limit = iterations;
    ++engine->frame.task_pass_id;
    RunScriptTasks(*engine, engine->core.objects.task.root());
    // Back to the top for the next turn.
    TaskContextOf(FindObjectByPath(engine->core.objects.task.root(), "SYSTEM", FindMode::kLeaf))->instruction_index = 0;
  }
};

constexpr int64_t kIterations = 1 << 20;

// Turns of the loop, counted in instructions: two per iteration.
void RunLoop(benchmark::State& state, LoopEngine& bench) {
  for (auto _ : state) bench.Run(kIterations);
  const auto instructions = static_cast<double>(state.iterations() * kIterations * 2);
  state.SetItemsProcessed(state.iterations() * kIterations * 2);
  state.counters["instructions_per_second"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
}

void BM_CountingLoop(benchmark::State& state) {
  t::ScriptBuilder loop;
  loop.Label("SYSTEM_START").Cmd(t::kCmdNoOp0);
  loop.Cmd(t::kCmdWait);
  LoopEngine bench(loop.Build(), CountAndJump);
  RunLoop(state, bench);
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

void BM_CountingLoopWithArguments(benchmark::State& state) {
  t::ScriptBuilder loop;
  loop.Label("SYSTEM_START").Cmd(t::kCmdNoOp0);
  loop.Cmd(t::kCmdWait).Arg(0, t::Expr::Var(1000) + t::Expr::Int(1));
  LoopEngine bench(loop.Build(), FetchCountAndJump);
  RunLoop(state, bench);
}
BENCHMARK(BM_CountingLoopWithArguments)->Unit(benchmark::kMillisecond);

// Real commands: per iteration an assignment, IF (always taken), an
// assignment in its body, the IF's end, a call with three arguments, the
// routine's return and the loop's end, seven instructions; the loop ends
// with a wait of one frame, which ends the turn.
constexpr int64_t kRealIterations = 1 << 18;
constexpr int kRealInstructions = 7;

void BM_RealCommands(benchmark::State& state) {
  t::ScriptBuilder s;
  const t::Expr counter = t::Expr::Var(1000);
  s.Label("SYSTEM_START").Loop(t::Expr::Int(kRealIterations));
  s.Assign(counter, counter + t::Expr::Int(1));
  s.If(counter > t::Expr::Int(0)).Assign(counter, counter - t::Expr::Int(1)).EndIf();
  s.Call("SUB", {{counter, t::Expr::Int(2)}, {t::Expr::Real(0.5)}, {t::Expr::Str("text")}});
  s.EndLoop().Wait(1);
  s.Label("SUB").Return();
  LoopEngine bench(s.Build(), nullptr);
  TaskContext* task = TaskContextOf(FindObjectByPath(bench.engine->core.objects.task.root(), "SYSTEM", FindMode::kLeaf));
  for (auto _ : state) {
    task->instruction_index = 0;
    task->frames_to_wait = 0;
    ++bench.engine->frame.task_pass_id;
    RunScriptTasks(*bench.engine, bench.engine->core.objects.task.root());
    if (task->loop_depth != 0 || task->call_depth != 0 || !bench.engine->core.errors.composed.empty()) std::abort();
  }
  const auto instructions = static_cast<double>(state.iterations() * kRealIterations * kRealInstructions);
  state.counters["instructions_per_second"] = benchmark::Counter(instructions, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RealCommands)->Unit(benchmark::kMillisecond);

void Report(const bench::RecordingReporter& runs) {
  bench::PrintHeading("Script instructions per second, one core");
  const std::optional<double> stand_in = runs.Counter("BM_CountingLoop", "instructions_per_second");
  const std::optional<double> real = runs.Counter("BM_RealCommands", "instructions_per_second");
  for (const auto& [name, rate] : {std::pair{"stand-in dispatch (yardstick)", stand_in}, {"real commands", real}}) {
    std::printf("  %-40s %s\n", name, rate ? (std::to_string(*rate / 1e6) + " million/s").c_str() : "-");
  }
  const std::optional<double> share = bench::Ratio(real, stand_in);
  std::printf("  %-40s %s\n", "real commands / stand-in dispatch", share ? std::to_string(*share).c_str() : "-");
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  return qv::bench::RunAndReport(argc, argv, qv::Report);
}
