// libFuzzer target for the expression evaluator: the first byte picks the
// evaluation (entry point and declaration mode), the rest are tokens. Every
// token string must end in a result or a refusal, never outside the
// evaluator's fixed storage or the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/engine.h"
#include "fuzz/fuzz_engine.h"
#include "fuzz/fuzz_variables.h"
#include "platform/platform.h"
#include "script/evaluator.h"
#include "script/script_state.h"
#include "script/variables.h"

namespace {

struct FuzzEngine : qv::fuzz::HeadlessEngine {
  FuzzEngine() {
    qv::Engine& e = *engine;
    qv::AttachScriptState(e);
    qv::ResetVariableTable(e, 1100);
    auto declare = [&](int number, qv::VariableType type, std::initializer_list<uint32_t> dims) {
      qv::fuzz::DeclareVariable(e, number, type, dims);
    };
    declare(1000, qv::VariableType::kInt, {4});
    declare(1001, qv::VariableType::kReal, {});
    declare(1002, qv::VariableType::kString, {2, 2});
    declare(50, qv::VariableType::kInt, {1});
    declare(52, qv::VariableType::kString, {1});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzEngine fuzz;
  if (size == 0) return 0;
  qv::Engine& engine = *fuzz.engine;
  const uint8_t selector = data[0];
  const std::span<const uint8_t> tokens(data + 1, size - 1);
  engine.script->evaluator.declaration_mode = (selector & 0x10) != 0;
  qv::InitExprOpTable(engine, (selector & 0x20) == 0);
  char buffer[qv::kStringSlotBytes];
  const qv::EvalEntryPoints& eval = qv::EvalByType(static_cast<uint8_t>(selector & 0x07));
  switch ((selector >> 6) & 3) {
    case 0: eval.to_int(engine, tokens); break;
    case 1: eval.to_real(engine, tokens); break;
    default: eval.to_string(engine, buffer, tokens); break;
  }
  // Reports end the run; the next input starts a fresh one.
  engine.run.flags.quit = false;
  engine.core.errors.dialog_shown = false;
  return 0;
}
