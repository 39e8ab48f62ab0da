// The run flags every thread polls without a lock: whether the run is
// ending, whether the main loop runs, whether the program restarts, and the
// states of the game and sound threads.
#pragma once

#include <atomic>
#include <cstdint>

namespace qv {

// Thread states as the shutdown waits read them.
inline constexpr uint8_t kThreadNotStarted = 255;
inline constexpr uint8_t kThreadRunning = 0;
inline constexpr uint8_t kGameThreadEnded = 9;
inline constexpr uint8_t kSoundThreadEnded = 1;

struct RunFlags {
  // The run is ending: frames stop, threads finish.
  std::atomic<bool> quit{false};
  // Cleared when the platform's quit message arrives; ends the main loop.
  std::atomic<bool> running{true};
  // The program starts itself again after shutdown.
  std::atomic<bool> restart{false};
  // The frame step runs on its own game thread.
  std::atomic<bool> game_thread_mode{false};
  // Written under the process-wide lock by the threads themselves.
  std::atomic<uint8_t> game_thread_state{kThreadNotStarted};
  std::atomic<uint8_t> sound_thread_state{kThreadNotStarted};
  // The main thread takes messages in game-thread mode only while both wait.
  std::atomic<bool> game_thread_waiting{false};
  std::atomic<bool> worker_waiting{false};
};

}  // namespace qv
