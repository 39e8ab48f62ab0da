#include "engine/headless_start.h"

#include "cg/cg_record.h"
#include "core/engine.h"
#include "core/object_roots.h"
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
  if (LoadProjectData(engine, nullptr) != 0) return 1;
  if (before_scripts) before_scripts(engine);
  if (!CreateRootObjects(engine) || !AttachLayerRootRecords(engine) || !AttachFirstTaskContexts(engine)) return -1;
  // LoadProjectData has made sure the label is there.
  const int start = FindLabel(engine.script->project.labels, kStartLabel);
  return PointSystemTaskAtStart(engine, engine.script->project.labels.labels[static_cast<size_t>(start)]);
}

}  // namespace qv
