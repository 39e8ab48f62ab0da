/*
 * Creates a task's context, ties its lifetime to a tree node and moves it between script files.
 * The node owns the context through a release callback, and moving changes the file number, script
 * pointer and instruction index together, only after a successful load.
 */
#include "script/task_context.h"

#include <new>

#include "core/engine.h"
#include "core/messages.h"
#include "core/object_tree.h"
#include "script/script_files.h"

namespace qv {
namespace {

// The node keeps an untyped pointer, so the cast must match the type attached below.
void ReleaseTaskContext(void* data) { delete static_cast<TaskContext*>(data); }

}  // namespace

TaskContext* AttachTaskContext(Engine& engine, ObjectNode* node) {
  if (node == nullptr) return nullptr;
  auto* context = new (std::nothrow) TaskContext;
  if (context != nullptr) {
    context->if_stack[0].reset(new (std::nothrow) BlockEntry);
    context->call_stack[0].reset(new (std::nothrow) CallFrame);
    context->loop_stack[0].reset(new (std::nothrow) LoopEntry);
  }
  // Deleting the context also frees the entries that were made; deleting null does nothing.
  if (context == nullptr || !context->if_stack[0] || !context->call_stack[0] || !context->loop_stack[0]) {
    delete context;
    ShowError(engine, kOutOfMemoryMessage, StopRun::kYes);
    return nullptr;
  }
  // Ownership passes to the node here.
  AttachPayload(*node, PayloadKind::kTaskContext, context, ReleaseTaskContext);
  return context;
}

TaskContext* TaskContextOf(const ObjectNode* node) {
  return static_cast<TaskContext*>(PayloadOf(node, PayloadKind::kTaskContext));
}

bool EnterScriptFile(Engine& engine, TaskContext& context, uint16_t file, int32_t instruction) {
  // Nothing is assigned before this test, so a failed load leaves the context as it was.
  if (LoadScriptFile(engine, file) == 0) return false;
  context.script_file = file;
  context.script = LoadedScriptFile(engine, file);
  context.instruction_index = instruction;
  return true;
}

bool LoadAndEnterScriptFile(Engine& engine, TaskContext& context, uint16_t file, int32_t instruction) {
  const ScriptLoadResult loaded = LoadScriptFileWithResult(engine, file);
  if (loaded == ScriptLoadResult::kMissing) {
    ShowScriptErrorF(engine, kFileMissingMessage, StopRun::kYes, ScriptFilePath(file));
  }
  return loaded == ScriptLoadResult::kLoaded && EnterScriptFile(engine, context, file, instruction);
}

}  // namespace qv
