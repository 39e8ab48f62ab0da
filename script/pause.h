// The engine pause: while the main window is inactive (unless the
// never-pause option is on) every task's next instruction waits in the
// pause gate, and the user pause of the system commands stops the same
// clocks. The time spent paused is credited to the running script timers,
// so that they do not count it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace qv {

struct Engine;

inline constexpr int kScriptTimerCount = 4;

struct PauseState {
  // Read by the interpreter on every instruction, changed by the window
  // procedure on the main thread.
  std::atomic<bool> inactive_pause{false};
  uint32_t inactive_start = 0;
  bool user_pause = false;
  uint32_t user_start = 0;
  // On until a script turns it off: by default the engine never pauses.
  std::atomic<bool> never_pause{true};
  // The script timers: base times and run switches (guarded by the
  // process-wide lock, which the sound thread also takes).
  std::array<uint32_t, kScriptTimerCount> timer_base{};
  std::array<uint8_t, kScriptTimerCount> timer_running{1, 1, 1, 1};
  // The time at which a stopped timer stopped (the screen command's timer
  // switch sets it).
  std::array<uint32_t, kScriptTimerCount> timer_stop{};
};

// Follows the main window's active byte: begins the inactive pause when the
// window is inactive, ends it when it is active again. With the never-pause
// option any pause ends without crediting time.
void UpdateInactivePause(Engine& engine);
void BeginInactivePause(Engine& engine);
void EndInactivePause(Engine& engine);
void BeginUserPause(Engine& engine);
void EndUserPause(Engine& engine);

// Starts the four script timers at the current time.
void StartScriptTimers(Engine& engine);

// The handler of every instruction while paused: waits, taking window
// messages, until the pause ends (then runs the instruction's own handler)
// or the run ends (kRunEnded: the task's turn ends).
[[nodiscard]] int PauseGate(Engine& engine);

}  // namespace qv
