// The frame step's state: counters, the pacer's clock, the frame rate, the
// draw switches and the game-thread handshake.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace qv {

inline constexpr int32_t kDefaultFramesPerSecond = 60;

struct FrameRateSettings {
  int32_t frames_per_second = kDefaultFramesPerSecond;
  int32_t skipping_allowed = 1;
};

// The pacer's clock: a 16.16 fixed-point millisecond accumulator whose low
// 16 bits carry the fraction from frame to frame, the start of the current
// period and the frame's time stamp (clock milliseconds).
struct FrameClock {
  uint32_t accumulator = 0;
  uint32_t reference = 0;
  uint32_t time_stamp = 0;
};

struct FrameState {
  // Counted by the frame step; read by presentation on the main thread
  // while the game thread steps frames.
  std::atomic<uint64_t> frame_counter{0};
  uint64_t task_pass_id = 0;
  // Set by the task command when a task started in this pass must run at
  // once: the pass is repeated.
  int64_t rerun_request = 0;
  uint8_t skip_drawing = 0;
  uint8_t force_draw = 0;
  // The close confirmation box is open: frames do nothing.
  std::atomic<bool> close_box_open{false};
  uint8_t first_frame_shown = 0;
  FrameRateSettings rate;
  FrameClock clock;
  // 1 while the main thread dispatches a message (the game-thread
  // handshake).
  std::atomic<int32_t> in_dispatch{0};
  std::thread game_thread;
  // The exit code the quit message carried.
  int64_t exit_code = 0;
};

}  // namespace qv
