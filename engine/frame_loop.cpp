#include "engine/frame_loop.h"

#include "cg/cg_record.h"
#include "cg/gpu/emote_players.h"
#include "core/engine.h"
#include "core/message_pump.h"
#include "engine/startup.h"
#include "media/movie/movie_playback.h"
#include "media/sound/sound_thread.h"
#include "media/theora/theora_player.h"
#include "render/compositor.h"
#include "render/presentation.h"
#include "script/interpreter.h"
#include "script/pause.h"
#include "shell/input_step.h"
#include "shell/menus/menu_tables.h"

namespace qv {
namespace {

// A playing movie (with the MCI player: an open one) covers the main
// window; the frame then leaves the windows alone.
bool ShouldDraw(const Engine& engine) {
  return engine.frame.skip_drawing == 0 && (engine.frame.force_draw != 0 || !MovieCoversFrame(engine));
}

}  // namespace

bool RunFrame(Engine& engine) {
  FrameState& frame = engine.frame;
  std::atomic<bool>& quit = engine.run.flags.quit;
  ++frame.frame_counter;
  if (frame.close_box_open.load()) return false;
  if (quit.load()) return true;

  // The Theora movie's frame for the time elapsed since it started.
  TickTheoraMovie(engine);
  // An engine made without the shell group (the tests of lower layers)
  // has no input to step; the pause still follows the main window.
  if (engine.shell) {
    StepInput(engine);
  } else {
    UpdateInactivePause(engine);
  }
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
    // The main window is created hidden and shown after its first frame.
    if (engine.windows.windows[0].visible == 1) engine.platform.windows->Show(0, platform::ShowCommand::kShow);
  }
  // The E-mote clocks get the time since the last frame ended.
  FeedEmoteClocks(engine, engine.platform.clock->Milliseconds() - frame.clock.reference);
  const bool next_skip = WaitFrame(engine);
  // On the virtual clock the sound thread passes once a frame, after the
  // wait has moved the clock on.
  StepSoundThread(engine);
  // A player that changed makes the next frame draw the GPU layers again.
  if (EmotePlayersChanged(engine)) engine.cg->layers_changed.store(1);
  PeekFullscreenMenu(engine);
  if (ShouldDraw(engine)) {
    for (int window = 0; window < kWindowCount; ++window) {
      if (RequestWindowPaint(engine, window) != 0) return true;
    }
    // Every group's rectangles start empty again for the next frame.
    ResetDirtyRects(engine.core.objects.cg.root()->first_child);
  }
  // The movie moves on and its picture goes over whatever the frame showed,
  // as the player's window lies over the game's.
  if (StepMovie(engine)) DumpPresentedFrame(engine, 0);
  ShowPendingPopup(engine);
  frame.skip_drawing = next_skip ? 1 : 0;
  engine.platform.messages->FrameEnded();
  return quit.load();
}

void GameThreadProc(Engine& engine) {
  {
    std::lock_guard lock(engine.process_lock);
    engine.run.flags.game_thread_state.store(kThreadRunning);
  }
  while (!RunFrame(engine)) {
  }
  RequestClose(engine);
  std::lock_guard lock(engine.process_lock);
  engine.run.flags.game_thread_state.store(kGameThreadEnded);
}

void StartGameThread(Engine& engine) {
  if (!engine.run.flags.game_thread_mode.load()) return;
  engine.frame.game_thread = std::thread(GameThreadProc, std::ref(engine));
}

}  // namespace qv
