// libFuzzer target for the task snapshot reader: the input is the text a
// task command reads back from a string variable (or a loaded save). A
// damaged text is refused and leaves the task as it was; an accepted one
// rebuilds a task whose stacks every flow command may then use, so the
// target runs the call-value reads on it and writes it out again, which
// must read back to the same task.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/engine.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/context_snapshot.h"
#include "script/flow_commands.h"
#include "script/script_state.h"
#include "script/system_variable_numbers.h"
#include "script/task_context.h"

namespace {

struct FuzzEngine {
  std::unique_ptr<qv::platform::Platform> platform = qv::platform::CreatePlatform({});
  std::unique_ptr<qv::Engine> engine = std::make_unique<qv::Engine>(*platform);

  FuzzEngine() {
    qv::AttachScriptState(*engine);
    engine->script->project.scripts.names = {"start.txt", "Other.txt"};
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzEngine fuzz;
  qv::Engine& engine = *fuzz.engine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::TaskContext task;
  const int consumed = qv::RestoreContextSnapshot(engine, text, &task);
  engine.run.flags.quit = false;
  engine.core.errors.dialog_shown = false;
  if (consumed <= 0) return 0;

  namespace sv = qv::system_variable;
  engine.script->interpreter.current_task = &task;
  (void)qv::ReadTaskCallInt(engine, sv::kLoopCounter, 1);
  (void)qv::ReadTaskCallInt(engine, sv::kCallIntArgument, 1);
  (void)qv::ReadTaskCallString(engine, sv::kReturnString, 1);
  qv::AssignTaskCallArgument(engine, sv::kCallIntArgument, 1, 0, 7, 0.0);
  engine.script->interpreter.current_task = nullptr;

  const std::string again = qv::ContextSnapshotText(engine, task);
  qv::TaskContext copy;
  if (qv::RestoreContextSnapshot(engine, again, &copy) != static_cast<int>(again.size()) ||
      qv::ContextSnapshotText(engine, copy) != again) {
    std::abort();  // a task the reader accepted must survive its own snapshot
  }
  return 0;
}
