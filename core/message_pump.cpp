#include "core/message_pump.h"

#include "core/engine.h"
#include "render/presentation.h"

namespace qv {

using platform::MessageKind;
using platform::WindowMessage;

bool TryBeginDispatch(Engine& engine) {
  std::atomic<int32_t>& in_dispatch = engine.frame.in_dispatch;
  const RunFlags& flags = engine.run_flags;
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
  RunFlags& flags = engine.run_flags;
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
    if (!TryBeginDispatch(engine)) return;
    const std::optional<WindowMessage> message = queue.Take();
    if (message && message->kind == MessageKind::kQuit) {
      engine.frame.exit_code = message->wparam;
      engine.run_flags.running.store(false);
      EndDispatch(engine);
      return;
    }
    if (message) DispatchWindowMessage(engine, *message);
    EndDispatch(engine);
  }
}

void DispatchWindowMessage(Engine& engine, const WindowMessage& message) {
  if (message.window < 0 || message.window >= kWindowCount) return;
  WindowRecord& window = engine.windows.windows[static_cast<size_t>(message.window)];
  switch (message.kind) {
    case MessageKind::kClose:
      // The main window closes and takes the run with it; the close
      // question of the user's close comes with the window procedure.
      if (message.window != 0) return;
      engine.run_flags.quit.store(true);
      engine.platform.messages->Post(WindowMessage{MessageKind::kQuit, 0, 0, 0});
      return;
    case MessageKind::kActivate:
      // The frame's input step turns this into the inactive pause.
      window.active = message.wparam != 0 ? 1 : 0;
      return;
    case MessageKind::kCommand:
      // Menu commands reach the script once the menus exist; nothing to do yet.
      return;
    case MessageKind::kQuit:
      return;  // taken by the drain
    case MessageKind::kPaint:
      RepaintWindow(engine, message.window);
      return;
    case MessageKind::kMove:
    case MessageKind::kSize:
    case MessageKind::kShowState:
      return;  // window geometry comes with the window procedure
  }
}

}  // namespace qv
