// The switches other parts of the engine read (forced drawing during movies,
// GPU-only drawing, pausing while the caption is dragged), the user pause
// clock, and the debug log.
#include "core/debug_log.h"
#include "core/engine.h"
#include "script/pause.h"
#include "shell/shell_state.h"
#include "shell/system_commands/sub_commands.h"
#include "shell/system_commands/system_command_state.h"

namespace qv::system_commands {

int ForceDrawOn(Engine& engine, SystemCall&) {
  engine.frame.force_draw = 1;
  return 0;
}
int ForceDrawOff(Engine& engine, SystemCall&) {
  engine.frame.force_draw = 0;
  return 0;
}
int GpuOnlyOn(Engine& engine, SystemCall&) {
  engine.render.mode.gpu_only.store(1);
  return 0;
}
int GpuOnlyOff(Engine& engine, SystemCall&) {
  engine.render.mode.gpu_only.store(0);
  return 0;
}
int CaptionDragPauseOn(Engine& engine, SystemCall&) {
  engine.shell->procedure.caption_drag_pause.store(1);
  return 0;
}
int CaptionDragPauseOff(Engine& engine, SystemCall&) {
  engine.shell->procedure.caption_drag_pause.store(0);
  return 0;
}
int BeginUserPause(Engine& engine, SystemCall&) {
  qv::BeginUserPause(engine);
  return 0;
}
int EndUserPause(Engine& engine, SystemCall&) {
  qv::EndUserPause(engine);
  return 0;
}
int AnswerZero(Engine& engine, SystemCall& call) {
  WriteNumberOutput(engine, call, 0);
  return 0;
}

int DeleteDebugLog(Engine& engine, SystemCall&) {
  qv::DeleteDebugLog(engine);
  return 0;
}

// The first entry of a run deletes the old log and writes a dated header;
// once the run has appended 10 MB every entry also warns.
int AppendDebugLog(Engine& engine, SystemCall& call) {
  int64_t& appended = engine.shell->system_commands.debug_log_bytes;
  appended += WriteLogEntryF(engine, kDebugLogName, true, kDebugLogWarningBytes - appended, "%s", call.s1);
  return 0;
}

}  // namespace qv::system_commands
