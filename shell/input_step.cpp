/*
 * Turns the main loop's last poll into this frame's key counters. StepInput copies the shared
 * snapshot under its lock, and the wheel and movement noted since the last step join the mouse
 * keys. The sources that are switched on then go through StepKey. Pointer hiding reads the
 * counters just stepped, so it has to follow them, and a pending window drag is begun last and
 * gives the result.
 */
#include "shell/input_step.h"

#include "core/engine.h"
#include "script/pause.h"
#include "shell/joysticks.h"
#include "shell/key_steps.h"
#include "shell/shell_state.h"

namespace qv {
namespace {

// What the main thread polled last: the snapshot becomes the key bytes
// 0..255 (every key byte is cleared while no window is active) and the
// cursors go to the window records.
void TakePolledInput(Engine& engine, std::array<uint8_t, kJoystickCount>& answered,
                     std::array<platform::JoystickReading, kJoystickCount>& readings, int32_t& slots) {
  InputState& input = engine.shell->input;
  PolledInput& polled = input.polled;
  // The lock covers the whole copy, so a writer that takes the mutex cannot change the keys,
  // cursors or joysticks halfway. The caller steps its own copies after the lock is released.
  std::lock_guard lock(polled.mutex);
  input.focus_window = polled.focus_window;
  if (polled.focus_window < 0) {
    // This clears all 1024 bytes, joystick keys included, so a key held until now gets a release
    // step: a counter of 12 becomes -1. PollJoysticks may still set the pads' bytes again from
    // their readings later in this step.
    input.down.fill(0);
  } else {
    for (size_t key = 0; key < polled.keys.size(); ++key) {
      // This overwrites the wheel and movement bytes too, so StepMouse must set those afterwards.
      // A tap that ended before the step has its bit only in pressed_since_step: its counter reads
      // 1 now and -1 in the next frame.
      input.down[key] = polled.keys[key] | polled.pressed_since_step[key];
    }
    for (size_t window = 0; window < polled.cursors.size(); ++window) {
      WindowRecord& record = engine.windows.windows[window];
      const PolledInput::Cursor& cursor = polled.cursors[window];
      record.cursor_x = cursor.x;
      record.cursor_y = cursor.y;
      record.cursor_outside = cursor.outside;
      record.cursor_outside_margin = cursor.outside_margin;
    }
  }
  // Emptied with or without a focus window, so a press noted while none was active does not
  // surface in a later step.
  polled.pressed_since_step.fill(0);
  answered = polled.joystick_answered;
  readings = polled.joysticks;
  slots = polled.joystick_slots;
}

constexpr int kMouseKeys[] = {kLeftButtonKey, kRightButtonKey, kMiddleButtonKey, kWheelForwardKey,
                              kWheelBackwardKey, kMouseMovedKey};

void StepMouse(Engine& engine) {
  InputState& input = engine.shell->input;
  if (input.focus_window >= 0) {
    const WindowRecord& focus = engine.windows.windows[static_cast<size_t>(input.focus_window)];
    if (focus.cursor_outside_margin != 0) {
      // Off the client of a centred frame presses do not count; holds that
      // began inside go on.
      for (const int key : kMouseKeys) {
        // The counter still holds the last frame's value here. A new press finds 0 or less and is
        // cleared, while a button held for 3 frames finds 3 and goes on to 4.
        if (input.counter[static_cast<size_t>(key)] <= 0) input.down[static_cast<size_t>(key)] = 0;
      }
    } else {
      // The delta lasts for one step, so a single turn of the wheel reads 1 in this frame and -1
      // in the next.
      if (input.wheel_delta > 0) input.down[kWheelForwardKey] = platform::kKeyDownBit;
      if (input.wheel_delta < 0) input.down[kWheelBackwardKey] = platform::kKeyDownBit;
      // The byte is copied as stored and StepKey looks at bit 7 alone, so a stored 1 would not
      // count as movement.
      input.down[kMouseMovedKey] = input.mouse_moved;
    }
  }
  for (int key = kLeftButtonKey; key <= kMouseMovedKey; ++key) StepKey(input, key);
}

void StepKeyboard(InputState& input) {
  uint8_t any = 0;
  // The mouse buttons are not in this table, so a click does not count as "any key". Key 0 is
  // stepped once, after the loop, from the combined bits: A held for 3 frames and then B without a
  // gap takes its counter on to 4.
  for (const uint8_t code : kKeyCodeTable) {
    any |= input.down[code];
    StepKey(input, code);
  }
  input.down[kAnyKey] = any & platform::kKeyDownBit;
  StepKey(input, kAnyKey);
}

// Keyboard use hides the pointer after the delay; mouse use (or the
// pointer leaving the client) shows it again.
void StepCursorAutoHide(Engine& engine) {
  const InputState& input = engine.shell->input;
  CursorState& cursor = engine.shell->cursor;
  WindowRecord& main = engine.windows.windows[0];
  const auto held = [&input](int key) { return input.counter[static_cast<size_t>(key)] > 0; };
  // The time is taken only while unarmed, so further keys do not put off the hiding. With a delay
  // of 2000, a key at 5000 hides the pointer in the first frame stamped later than 7000.
  if (cursor.auto_hide.mode != 0 && main.auto_hide_armed == 0 && held(kAnyKey)) {
    main.auto_hide_armed = 1;
    main.auto_hide_time = engine.platform.clock->Milliseconds();
  }
  if (main.auto_hide_armed == 0) return;
  if (MillisecondsAfter(engine.frame.clock.time_stamp, main.auto_hide_time + cursor.auto_hide.delay_ms)) {
    RequestCursorHide(engine);
  }
  if (cursor.auto_hide.mode == 0) return;
  const bool reshow = main.cursor_outside_margin != 0 ||
                      (held(kMouseMovedKey) && main.reshow_on_move != 0) ||
                      ((held(kLeftButtonKey) || held(kRightButtonKey) || held(kMiddleButtonKey)) &&
                       main.reshow_on_button != 0) ||
                      ((held(kWheelForwardKey) || held(kWheelBackwardKey)) && main.reshow_on_wheel != 0);
  // This comes after the hide request, so when both apply in one frame the show request is the
  // later one. Disarming lets the next held key start a new delay.
  if (reshow) {
    main.auto_hide_armed = 0;
    RequestCursorShow(engine);
  }
}

// A click on a window's drag layer: the host drags the window as by its
// caption, from the click.
int BeginPendingWindowDrag(Engine& engine) {
  WindowDragRequest& drag = engine.shell->procedure.drag;
  // The window is stored plus one so that 0 can mean no request: window 0 arrives as 1. Clearing
  // it before the post makes one click give one message.
  if (drag.window == 0) return 0;
  const int window = drag.window - 1;
  drag.window = 0;
  platform::WindowMessage message{platform::MessageKind::kCaptionButtonDown, window, platform::kHitCaption, 0};
  message.rect = platform::Rect{drag.x, drag.y, 0, 0};
  engine.platform.messages->Post(message);
  return 1;
}

}  // namespace

int StepInput(Engine& engine) {
  InputState& input = engine.shell->input;
  std::array<uint8_t, kJoystickCount> answered{};
  std::array<platform::JoystickReading, kJoystickCount> readings{};
  int32_t slots = 0;
  TakePolledInput(engine, answered, readings, slots);
  if (input.poll_mouse != 0) StepMouse(engine);
  // Cleared even when mouse polling is off, so that old wheel turns and movement do not appear
  // when a script switches it on again.
  input.mouse_moved = 0;
  input.wheel_delta = 0;
  if (input.poll_keyboard != 0) StepKeyboard(input);
  if (input.poll_joysticks != 0 && input.joysticks_available != 0) PollJoysticks(input, slots, answered, readings);
  StepCursorAutoHide(engine);
  ApplyCursorRequest(engine);
  UpdateInactivePause(engine);
  return BeginPendingWindowDrag(engine);
}

}  // namespace qv
