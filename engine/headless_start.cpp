#include "engine/headless_start.h"

#include "core/engine.h"
#include "engine/layers.h"
#include "engine/startup.h"
#include "script/interpreter.h"
#include "script/label_table.h"
#include "script/project_tables.h"
#include "script/script_state.h"

namespace qv {

int StartEngineHeadless(Engine& engine, const std::function<void(Engine&)>& before_scripts) {
  InstallEngineLayers(engine);
  InitEngineTables(engine);
  InstallScriptPositionQuery(engine);
  // In start-up's order: the trees, then the project tables.
  if (!CreateFirstObjects(engine)) return -1;
  if (LoadProjectData(engine, nullptr) != 0) return 1;
  if (before_scripts) before_scripts(engine);
  // LoadProjectData has made sure the label is there.
  const int start = FindLabel(engine.script->project.labels, kStartLabel);
  return PointSystemTaskAtStart(engine, engine.script->project.labels.labels[static_cast<size_t>(start)]);
}

}  // namespace qv
