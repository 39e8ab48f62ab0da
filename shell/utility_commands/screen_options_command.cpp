// SCREEN (93): the screensaver and never-pause options, a new game size
// for the main window, and the run switches of the four script timers
// (a stopped timer does not count the time it stood still).
#include <cstdint>
#include <limits>
#include <mutex>

#include "core/engine.h"
#include "platform/windows.h"
#include "script/command_args.h"
#include "script/command_slots.h"
#include "script/pause.h"
#include "script/script_state.h"
#include "shell/screen_modes.h"
#include "shell/shell_state.h"
#include "shell/utility_commands/utility_commands.h"

namespace qv {
namespace {

enum ScreenKeyword : int { kNoScreensaver = 0, kNeverPause = 1, kWidth = 2, kHeight = 3, kFirstTimer = 4 };

uint8_t LowByte(const Engine& engine, int keyword) { return static_cast<uint8_t>(ArgValue(engine, keyword) & 0xFF); }

// A one-pixel black picture stretched over the client: the client is black
// until the next presented frame, whose header replaces the 1 x 1 one.
void ClearWindow(Engine& engine, WindowRecord& record) {
  const ScreenSize client = engine.shell->screen.client;
  record.bitmap_header.width = 1;
  record.bitmap_header.height = 1;
  engine.platform.windows->FillBlack(record.index, platform::Rect{0, 0, client.width, client.height});
}

// Any non-zero switch runs the timer. A switch going off keeps the time it stopped; going on again, the time
// it stood still moves the timer's base, so the timer leaves it out.
void SwitchTimer(Engine& engine, size_t timer, uint8_t running) {
  PauseState& pause = engine.script->pause;
  std::lock_guard lock(engine.process_lock);
  const uint8_t was = pause.timer_running[timer];
  const uint32_t now = engine.platform.clock->Milliseconds();
  if (was != 0 && running == 0) pause.timer_stop[timer] = now;
  if (was == 0 && running != 0) {
    pause.timer_base[timer] += now - pause.timer_stop[timer];
    pause.timer_stop[timer] = 0;
  }
  pause.timer_running[timer] = running;
}

}  // namespace

int CmdScreen(Engine& engine) {
  if (FetchCommandArgs(engine, kCommandScreen) != 0) return kFailed;
  if (HasArg(engine, kNoScreensaver)) engine.shell->procedure.screensaver_suppress = LowByte(engine, kNoScreensaver);
  WindowRecord& main_window = engine.windows.windows[0];
  if (HasArg(engine, kNeverPause) && main_window.active != 0) {
    engine.script->pause.never_pause.store(LowByte(engine, kNeverPause) != 0);
  }
  const int64_t width = ArgValue(engine, kWidth);
  const int64_t height = ArgValue(engine, kHeight);
  if (width > 0 && height > 0 && width <= std::numeric_limits<int32_t>::max() && height <= std::numeric_limits<int32_t>::max()) {
    ChangeGameScreenSize(engine, static_cast<int32_t>(width), static_cast<int32_t>(height));
    const ScreenGeometry& screen = engine.shell->screen;
    if (screen.fullscreen != 0 || screen.scaled != 0) ClearWindow(engine, main_window);
  }
  for (int timer = 0; timer < kScriptTimerCount; ++timer) {
    if (HasArg(engine, kFirstTimer + timer)) SwitchTimer(engine, static_cast<size_t>(timer), LowByte(engine, kFirstTimer + timer));
  }
  return kNextInstruction;
}

}  // namespace qv
