// libFuzzer target for the variable definitions applied to the variable
// table: a definitions file ("qvv.qbn") whose records the parser accepts is
// applied as start-up applies the globals, as a script file's load applies
// its locals, and as the re-initialisation of every group does. Hostile
// numbers, shapes and initial values must end in a typed variable or a
// refusal.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/engine.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/script_state.h"
#include "script/variable_definitions.h"
#include "script/variables.h"

namespace {

constexpr int kVariableCount = 1100;

struct FuzzEngine {
  std::unique_ptr<qv::platform::Platform> platform = qv::platform::CreatePlatform({});
  std::unique_ptr<qv::Engine> engine = std::make_unique<qv::Engine>(*platform);

  FuzzEngine() { qv::AttachScriptState(*engine); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzEngine fuzz;
  qv::Engine& engine = *fuzz.engine;
  std::vector<qv::VariableDefinition> definitions;
  if (!qv::ParseVariableDefinitions(std::span<const uint8_t>(data, size), definitions)) return 0;
  qv::ResetVariableTable(engine, kVariableCount);
  engine.script->project.definitions = std::move(definitions);
  (void)qv::InitScriptVariables(engine, -1);
  (void)qv::InitScriptVariables(engine, 0);
  (void)qv::ReinitVariableGroups(engine, -1, 0x0F, 0x0F, 0x0F);
  engine.script->project.definitions.clear();
  engine.run.flags.quit = false;
  engine.core.errors.dialog_shown = false;
  return 0;
}
