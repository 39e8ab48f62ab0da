// The frame step's input step: once per frame, before the script tasks,
// the keyboard, mouse and joystick keys advance through the key state
// machine, the pointer hides after keyboard use and shows again on mouse
// use, the inactive pause follows the main window, and a window drag that a
// click asked for begins.
#pragma once

#include <cstdint>

namespace qv {

struct Engine;

// 1 when a window drag was begun, else 0.
int StepInput(Engine& engine);

// Whether `later` comes after `earlier` on the millisecond clock, which
// wraps after 49.7 days: times less than half the clock's range apart
// compare the right way across the wrap.
constexpr bool MillisecondsAfter(uint32_t later, uint32_t earlier) {
  return static_cast<int32_t>(later - earlier) > 0;
}

}  // namespace qv
