/*
 * Stops script timing while the engine is paused and holds the interpreter until it may go on.
 * Beginning a pause notes the time; ending it moves the base of each running timer forward by the
 * time spent. The inactive and the user pause keep separate flags and start times but change the
 * same timer bases under the process lock. The gate polls the window state and, once released,
 * runs the instruction it held up.
 */
#include "script/pause.h"

#include "core/engine.h"
#include "core/message_pump.h"
#include "script/script_file.h"
#include "script/script_state.h"
#include "script/task_context.h"

namespace qv {
namespace {

constexpr uint32_t kPausePollMilliseconds = 10;

uint32_t Now(Engine& engine) { return engine.platform.clock->Milliseconds(); }

void BeginPause(Engine& engine, bool& flag, uint32_t& start) {
  std::lock_guard lock(engine.process_lock);
  // A second begin keeps the first start time, so the whole pause is counted.
  if (flag) return;
  flag = true;
  start = Now(engine);
}

// The paused time is added to the base of every running script timer.
void EndPause(Engine& engine, bool& flag, uint32_t& start) {
  std::lock_guard lock(engine.process_lock);
  if (!flag) return;
  flag = false;
  PauseState& pause = engine.script->pause;
  // Unsigned subtraction stays right when the millisecond counter wraps: a start of 0xFFFFFFF0 and
  // a now of 0x10 give 32.
  const uint32_t paused = Now(engine) - start;
  for (int i = 0; i < kScriptTimerCount; ++i) {
    if (pause.timer_running[static_cast<size_t>(i)] != 0) pause.timer_base[static_cast<size_t>(i)] += paused;
  }
  start = 0;
}

}  // namespace

void BeginInactivePause(Engine& engine) {
  PauseState& pause = engine.script->pause;
  // The shared code takes a plain bool reference, which an atomic cannot bind to, so a copy is
  // changed and stored back.
  bool flag = pause.inactive_pause.load();
  BeginPause(engine, flag, pause.inactive_start);
  pause.inactive_pause.store(flag);
}

void EndInactivePause(Engine& engine) {
  PauseState& pause = engine.script->pause;
  bool flag = pause.inactive_pause.load();
  EndPause(engine, flag, pause.inactive_start);
  pause.inactive_pause.store(flag);
}

void BeginUserPause(Engine& engine) { BeginPause(engine, engine.script->pause.user_pause, engine.script->pause.user_start); }
void EndUserPause(Engine& engine) { EndPause(engine, engine.script->pause.user_pause, engine.script->pause.user_start); }

void UpdateInactivePause(Engine& engine) {
  PauseState& pause = engine.script->pause;
  if (pause.never_pause.load()) {
    pause.inactive_pause.store(false);
    return;
  }
  const bool active = engine.windows.windows[0].active != 0;
  if (!active && !pause.inactive_pause.load()) BeginInactivePause(engine);
  if (active && pause.inactive_pause.load()) EndInactivePause(engine);
}

void StartScriptTimers(Engine& engine) {
  std::lock_guard lock(engine.process_lock);
  engine.script->pause.timer_base.fill(Now(engine));
}

int PauseGate(Engine& engine) {
  PauseState& pause = engine.script->pause;
  RunFlags& flags = engine.run.flags;
  while (pause.inactive_pause.load()) {
    UpdateInactivePause(engine);
    DrainMessages(engine);
    // Tested after the messages are taken, since one of them may have ended the run; the held
    // instruction is then not executed.
    if (!flags.running.load() || flags.quit.load()) return kRunEnded;
    if (flags.game_thread_mode.load()) {
      // On the game thread the main thread takes the messages, and only
      // while this thread waits: waiting here counts, or the activation
      // that ends the pause could never arrive.
      flags.game_thread_waiting.store(true);
      engine.platform.clock->Sleep(kPausePollMilliseconds);
      LeaveFrameWait(engine);
    } else {
      engine.platform.clock->Sleep(kPausePollMilliseconds);
    }
  }
  const InterpreterState& interpreter = engine.script->interpreter;
  const ScriptFile& script = *interpreter.current_task->script;
  return script.handlers[1][static_cast<size_t>(interpreter.current_instruction)](engine);
}

}  // namespace qv
