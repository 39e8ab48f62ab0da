#include "core/frame_loop.h"

#include <algorithm>

#include "core/engine.h"
#include "core/message_pump.h"
#include "core/startup.h"
#include "render/compositor.h"
#include "render/presentation.h"
#include "script/interpreter.h"
#include "script/pause.h"

namespace qv {
namespace {

constexpr uint32_t kRestartLateness = 250;
constexpr uint32_t kOneSecondFixed = 65536000;
// How long a game thread that does not sleep (the virtual clock) leaves the
// main thread to take waiting messages.
constexpr int kMessageTurnPolls = 20;

// Theora playback arrives with the movie layer; nothing plays yet.
void TickTheoraMovie(Engine& /*engine*/) {}

// The input step: the keyboard, mouse and joystick state arrive with the
// input issue; the pause follows the main window's activation already.
void StepInput(Engine& engine) { UpdateInactivePause(engine); }

// Movies arrive with the movie players; until then none plays, so every
// frame that is not skipped draws.
bool MoviePlaying(const Engine& /*engine*/) { return false; }

bool ShouldDraw(const Engine& engine) {
  return engine.frame.skip_drawing == 0 && (engine.frame.force_draw != 0 || !MoviePlaying(engine));
}

// The main window is created hidden and shown after its first frame.
void ShowMainWindow(Engine& engine) { engine.platform.windows->Show(0, platform::ShowCommand::kShow); }

// E-mote players arrive with the layer engine's E-mote support; none
// changes yet.
bool EmotePlayersChanged(Engine& /*engine*/) { return false; }

// The full-screen menu strip arrives with the menus.
void PeekFullscreenMenu(Engine& /*engine*/) {}

// Every group's rectangles start empty again for the next frame.
void ResetDirtyRects(Engine& engine) { qv::ResetDirtyRects(engine.core.objects.cg.root()->first_child); }

// Popup menus arrive with the menus.
void ShowPendingPopup(Engine& /*engine*/) {}

}  // namespace

uint32_t FramePeriodFixed(int32_t frames_per_second) {
  // A script may set a rate of 0; it must not divide by zero.
  return kOneSecondFixed / static_cast<uint32_t>(std::max(frames_per_second, 1));
}

PacerStep StepFramePacer(FrameClock& clock, uint32_t period_fixed, uint32_t now, bool skipping_allowed) {
  clock.time_stamp = now;
  // The fraction of a millisecond is carried to the next frame.
  clock.accumulator = (clock.accumulator & 0xFFFF) + period_fixed;
  const uint32_t ms = clock.accumulator >> 16;
  const uint32_t elapsed = now - clock.reference;
  PacerStep step;
  if (elapsed < ms) {
    step.on_time = true;
    step.sleep_ms = ms - elapsed;
    clock.reference += ms;
    return step;
  }
  uint32_t late = elapsed - ms;
  if (late >= kRestartLateness) {
    late = 0;
    clock.reference = now;
  } else {
    // The next period starts where this one should have ended, so the
    // following frames make the lateness up.
    clock.reference += ms;
  }
  step.skip = skipping_allowed && late >= 3 * ms;
  clock.time_stamp = clock.reference;
  return step;
}

bool WaitFrame(Engine& engine) {
  FrameState& frame = engine.frame;
  platform::Clock& clock = *engine.platform.clock;
  const uint32_t period = FramePeriodFixed(frame.rate.frames_per_second);
  const uint32_t now = clock.Milliseconds();
  // The E-mote players' clocks are fed here once they exist.
  engine.run_flags.game_thread_waiting.store(true);
  const PacerStep step = StepFramePacer(frame.clock, period, now, frame.rate.skipping_allowed != 0);
  if (step.on_time) {
    clock.SleepFrame(step.sleep_ms);
    frame.clock.time_stamp = clock.Milliseconds();
  }
  if (engine.run_flags.game_thread_mode.load()) {
    for (int i = 0; i < kMessageTurnPolls && engine.platform.messages->HasMessage(); ++i) clock.Sleep(1);
  }
  LeaveFrameWait(engine);
  return step.skip;
}

int RenderWindow(Engine& engine, int window) {
  const int quit = engine.run_flags.quit.load() ? 1 : 0;
  WindowRecord& record = engine.windows.windows[static_cast<size_t>(window)];
  ObjectNode* root = WindowRootNode(engine, window);
  CgRecord* canvas = CgRecordOf(root);
  // The window's back record arrives with the window back end; until then
  // every window counts as having one.
  if (canvas == nullptr || record.visible == 0 || canvas->visible == 0) return quit;
  record.drawn = 1;
  if (canvas->changed == 0) return quit;
  if (window == 0 && engine.render.mode.gpu_drawing.load() != 0 && engine.cg.layers_changed.load() != 0) {
    // The GPU frame draws the whole tree, so the processor composes the
    // whole root afterwards. (The GPU renderer itself arrives with its
    // issue; without it the flag stays 0.)
    engine.cg.layers_changed.store(0);
    canvas->rect_valid = 1;
    canvas->whole_area = 1;
    canvas->dirty_rect = {0, 0, int64_t{canvas->width} - 1, int64_t{canvas->height} - 1};
    canvas->changed = 1;
    if (engine.render.mode.gpu_only.load() != 0) return quit;
  }
  const CgRect whole{0, 0, int64_t{canvas->width} - 1, int64_t{canvas->height} - 1};
  if (ComposeLayerTree(engine, root, window, 0, 0, 0, 0, whole, false) != 0) return -1;
  return engine.run_flags.quit.load() ? 1 : 0;
}

bool RunFrame(Engine& engine) {
  FrameState& frame = engine.frame;
  std::atomic<bool>& quit = engine.run_flags.quit;
  ++frame.frame_counter;
  if (frame.close_box_open.load()) return false;
  if (quit.load()) return true;

  TickTheoraMovie(engine);
  StepInput(engine);
  do {
    frame.rerun_request = 0;
    ++frame.task_pass_id;
    if (RunScriptTasks(engine, engine.core.objects.task.root()) != 0) quit.store(true);
    if (quit.load()) return true;
  } while (frame.rerun_request != 0);

  if (ShouldDraw(engine)) {
    for (int window = 0; window < kWindowCount; ++window) {
      if (RenderWindow(engine, window) != 0) return true;
    }
  }
  if (frame.first_frame_shown == 0) {
    frame.first_frame_shown = 1;
    if (engine.windows.windows[0].visible == 1) ShowMainWindow(engine);
  }
  const bool next_skip = WaitFrame(engine);
  EmotePlayersChanged(engine);
  PeekFullscreenMenu(engine);
  if (ShouldDraw(engine)) {
    for (int window = 0; window < kWindowCount; ++window) {
      if (RequestWindowPaint(engine, window) != 0) return true;
    }
    ResetDirtyRects(engine);
  }
  ShowPendingPopup(engine);
  frame.skip_drawing = next_skip ? 1 : 0;
  engine.platform.messages->FrameEnded();
  return quit.load();
}

void GameThreadProc(Engine& engine) {
  {
    std::lock_guard lock(engine.process_lock);
    engine.run_flags.game_thread_state.store(kThreadRunning);
  }
  while (!RunFrame(engine)) {
  }
  RequestClose(engine);
  std::lock_guard lock(engine.process_lock);
  engine.run_flags.game_thread_state.store(kGameThreadEnded);
}

void StartGameThread(Engine& engine) {
  if (!engine.run_flags.game_thread_mode.load()) return;
  engine.frame.game_thread = std::thread(GameThreadProc, std::ref(engine));
}

}  // namespace qv
