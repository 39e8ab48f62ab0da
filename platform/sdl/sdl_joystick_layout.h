// How SDL's joysticks and game controllers read as the Windows joystick
// API's positions (JoystickReading): pure functions of the values SDL
// reports, so that the layout is tested without a device.
//
// Axes: SDL's -32768..32767 become 0..65535 with SDL's rest 0 exactly at
// 0x7FFF, one SDL unit off the rest one unit off 0x7FFF on the same side,
// and the ends at the ends: -32768 -> 0, 32767 -> 65535. Below the rest
// the 32768 SDL steps share 32767 values, above it 32767 steps spread over
// 32768 values, each rounded to the nearest.
//
// The hat (or the game controller's d-pad) is the point of view in
// hundredths of a degree clockwise from up (up 0, right 9000, down 18000,
// left 27000, the diagonals between), 0xFFFF centred. The engine's scripts
// read only the X and Y axes and the buttons, so a held hat or d-pad also
// pushes X and Y to their ends in its direction (over the stick): a game
// written for a joystick's stick is played with the pad's cross.
#pragma once

#include <cstdint>
#include <span>

#include "platform/input.h"

namespace qv::platform {

// SDL axis value -> the joystick API's 0..65535 (see above).
uint32_t JoystickAxisValue(int sdl_value);

// The hat's direction bits as SDL sets them.
inline constexpr uint8_t kHatUp = 1, kHatRight = 2, kHatDown = 4, kHatLeft = 8;
// The point of view of a hat; opposite directions held together cancel.
uint32_t PointOfView(uint8_t hat);

// A plain joystick: axes 0..5 become X, Y, Z, R, U, V (missing ones rest at
// 0x7FFF, more are left out), button i bit i (the first 32), the first hat
// the point of view.
JoystickReading PlainJoystickReading(std::span<const int16_t> axes, std::span<const bool> buttons, uint8_t hat);

// A game controller as SDL's mapping names its parts.
struct PadSample {
  int16_t left_x = 0, left_y = 0, right_x = 0, right_y = 0;  // -32768..32767, up negative
  int16_t left_trigger = 0, right_trigger = 0;                // 0..32767
  bool a = false, b = false, x = false, y = false;
  bool left_shoulder = false, right_shoulder = false, back = false, start = false;
  bool left_stick = false, right_stick = false;
  uint8_t dpad = 0;  // kHat... bits
};

// Stick values this close to the rest read as the rest: worn sticks do
// not come back to exactly 0, and the engine counts any value off 0x7FFF
// as a direction (the dead zones Windows' own pad API recommends).
inline constexpr int kLeftStickDeadZone = 7849;
inline constexpr int kRightStickDeadZone = 8689;

// A game controller in the layout Windows' joystick API gives an Xbox pad,
// which joystick games expect: X, Y the left stick; Z both triggers (the
// left one raises it towards 65535, the right one lowers it towards 0); R
// the right stick's Y, U its X; buttons 1 A, 2 B, 3 X, 4 Y, 5 left
// shoulder, 6 right shoulder, 7 back, 8 start, 9 left stick, 10 right
// stick; the d-pad as the hat (see above).
JoystickReading PadReading(const PadSample& pad);

}  // namespace qv::platform
