/*
 * Moves window messages from the platform queue to the handler table one at a time, each between
 * TryBeginDispatch and EndDispatch. In game-thread mode the two threads exclude each other through
 * in_dispatch and game_thread_waiting: each side writes its own flag before it reads the other's.
 * A stop signal joins the same path as a posted quit message, which DrainMessages turns into an
 * exit code and a cleared running flag.
 */
#include "core/message_pump.h"

#include "core/engine.h"
#include "platform/stop_signals.h"

namespace qv {

using platform::MessageKind;
using platform::WindowMessage;

// True obliges the caller to call EndDispatch, even without a game thread, because in_dispatch
// then stays 1. The sequentially consistent default of the atomics matters: under weaker ordering
// both threads could read the other's old flag.
bool TryBeginDispatch(Engine& engine) {
  std::atomic<int32_t>& in_dispatch = engine.frame.in_dispatch;
  const RunFlags& flags = engine.run.flags;
  in_dispatch.store(1);
  if (!flags.game_thread_mode.load() || flags.game_thread_state.load() == kGameThreadEnded) return true;
  // Announced first, then checked: a game thread that has not seen the
  // announcement is still waiting, and will wait until the dispatch ends.
  if (flags.game_thread_waiting.load() && engine.worker_pool.WorkerWaitingFlag().load() != 0) return true;
  in_dispatch.store(0);
  return false;
}

void EndDispatch(Engine& engine) { engine.frame.in_dispatch.store(0); }

void LeaveFrameWait(Engine& engine) {
  RunFlags& flags = engine.run.flags;
  if (!flags.game_thread_mode.load()) {
    flags.game_thread_waiting.store(false);
    return;
  }
  // The mirror of TryBeginDispatch: leave first, then check; a dispatch
  // that began meanwhile is waited for.
  for (;;) {
    flags.game_thread_waiting.store(false);
    if (engine.frame.in_dispatch.load() == 0) return;
    flags.game_thread_waiting.store(true);
    engine.platform.clock->Sleep(0);
  }
}

void DrainMessages(Engine& engine) {
  platform::MessageQueue& queue = *engine.platform.messages;
  while (queue.HasMessage()) {
    // Take has not run yet, so a refusal leaves the message queued for a later call.
    if (!TryBeginDispatch(engine)) return;
    const std::optional<WindowMessage> message = queue.Take();
    if (message && message->kind == MessageKind::kQuit) {
      engine.frame.exit_code = message->wparam;
      engine.run.flags.running.store(false);
      EndDispatch(engine);
      return;
    }
    if (message) DispatchWindowMessage(engine, *message);
    EndDispatch(engine);
  }
}

bool HonourStopSignal(Engine& engine) {
  if (!platform::StopSignalReceived()) return false;
  platform::ClearStopSignal();
  engine.run.flags.quit.store(true);
  engine.platform.messages->Post(WindowMessage{MessageKind::kQuit, 0, 0, 0});
  return true;
}

void DispatchWindowMessage(Engine& engine, const WindowMessage& message) {
  if (message.window < 0 || message.window >= platform::kEngineWindowCount) return;
  // As size_t a negative kind would become huge, so the single upper bound covers both ends.
  const auto kind = static_cast<size_t>(message.kind);
  if (kind >= engine.core.window_procedure.size()) return;
  if (WindowMessageHandler handler = engine.core.window_procedure[kind]) handler(engine, message);
}

}  // namespace qv
