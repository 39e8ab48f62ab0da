// The script runtime's inner loops: every argument of every command is an
// expression evaluated each time the command runs.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "core/engine.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/command_args.h"
#include "script/command_table.h"
#include "script/evaluator.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "tests/script/test_instruction.h"
#include "tools/expr.h"
#include "tools/project_files.h"

namespace qv {
namespace {

using tools::Expr;

// A headless engine with a few typed variables: a = 1000, b = 1001 and the
// array 1200[64].
struct BenchEngine {
  // The engine is built from the platform and so is declared after it; destruction runs in reverse
  // and takes the engine first.
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform({});
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(*platform);

  BenchEngine() {
    AttachScriptState(*engine);
    ResetVariableTable(*engine, 2000);
    for (int number : {1000, 1001}) {
      // A failed set-up ends the program, so that no benchmark times a half-built engine.
      if (SetIntVarType(*engine, *FindVariable(*engine, number), number) != 0) std::abort();
    }
    VariableRecord& array = *FindVariable(*engine, 1200);
    // The shape is filled in before the type is set, so SetIntVarType receives a record that
    // already says one dimension of 64.
    array.dimension_count = 1;
    array.dims[0] = 64;
    if (SetIntVarType(*engine, array, 7) != 0) std::abort();
  }
};

void BM_IntegerExpression(benchmark::State& state) {
  BenchEngine bench;
  // Built once outside the loop, so only evaluation is timed. C++ precedence shapes the tree as a
  // + (b * 3), with 1000 + 1001 * 3 = 4003 as its value.
  const Expr expr = Expr::Var(1000) + Expr::Var(1001) * Expr::Int(3);
  for (auto _ : state) benchmark::DoNotOptimize(EvalExprInt(*bench.engine, expr.bytes()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntegerExpression);

void BM_StringConcatenation(benchmark::State& state) {
  BenchEngine bench;
  const Expr expr = Expr::Str("hello, ") + Expr::Str("world");
  // One buffer serves all iterations; the joined text, "hello, world", takes 12 characters of it.
  char buffer[kStringSlotBytes];
  for (auto _ : state) benchmark::DoNotOptimize(EvalExprString(*bench.engine, buffer, expr.bytes()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringConcatenation);

void BM_IndexedRead(benchmark::State& state) {
  BenchEngine bench;
  // The index is itself an expression: 1000 - 990 = 10, inside the array's 64 elements.
  const Expr expr = Expr::Element(1200, {Expr::Var(1000) - Expr::Int(990)});
  for (auto _ : state) benchmark::DoNotOptimize(EvalExprInt(*bench.engine, expr.bytes()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexedRead);

void BM_FetchFourNumbers(benchmark::State& state) {
  BenchEngine bench;
  tools::CommandTable table;
  // The table's only command, so FetchCommandArgs below asks for command 0.
  table.commands.push_back({"move", {{"x", tools::ArgKind::kNumber, 1},
                                     {"y", tools::ArgKind::kNumber, 1},
                                     {"opacity", tools::ArgKind::kNumber, 12},
                                     {"mode", tools::ArgKind::kNumber, 11}}});
  if (InstallCommandTable(*bench.engine, tools::WriteCommandTable(table)) != 0) std::abort();

  // In the order of the command's arguments: x is 1000 + 20 = 1020 and needs a variable read, the
  // other three are constants.
  const Expr values[] = {Expr::Var(1000) + Expr::Int(20), Expr::Int(480), Expr::Int(200), Expr::Int(3)};
  test::TestInstruction fetched;
  // Keywords 0 to 3 number the arguments as the table lists them, so values and table must keep
  // the same order.
  for (uint8_t keyword = 0; keyword < 4; ++keyword) fetched.Add({keyword, values[keyword], 1});
  // Taken once, after the last Add; fetched stays alive for the whole loop that uses the view.
  const InstructionArgs instruction = fetched.view();
  for (auto _ : state) benchmark::DoNotOptimize(FetchCommandArgs(*bench.engine, 0, instruction));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FetchFourNumbers);

}  // namespace
}  // namespace qv

BENCHMARK_MAIN();
