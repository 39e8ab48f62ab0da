/*
 * Turns SDL's signed axes, buttons and hats into the engine's JoystickReading, whose axes run from
 * 0 to 0xFFFF and rest at 0x7FFF. Both PlainJoystickReading and PadReading scale the axes first,
 * then number the buttons, and last let a held hat override x and y. The functions keep no state
 * and call nothing of SDL.
 */
#include "platform/sdl/sdl_joystick_layout.h"

#include <algorithm>
#include <cstdlib>

namespace qv::platform {

namespace {

constexpr uint32_t kRest = 0x7FFF;
constexpr uint32_t kAxisMax = 0xFFFF;

// Widened to int first, as the magnitude of -32768 does not fit 16 bits. Values past the zone go
// on unscaled.
int16_t WithDeadZone(int16_t value, int dead_zone) { return std::abs(int{value}) <= dead_zone ? 0 : value; }

// A held hat direction puts its axes at their ends.
void PushAxesByHat(uint8_t hat, JoystickReading& reading) {
  const bool up = (hat & kHatUp) != 0, down = (hat & kHatDown) != 0;
  const bool left = (hat & kHatLeft) != 0, right = (hat & kHatRight) != 0;
  // Opposite directions held together cancel, and the axis keeps the stick's value.
  if (up != down) reading.y = up ? 0 : kAxisMax;
  if (left != right) reading.x = left ? 0 : kAxisMax;
}

}  // namespace

uint32_t JoystickAxisValue(int sdl_value) {
  const int64_t value = std::clamp(sdl_value, -32768, 32767);
  // The sides differ by one step, so each has its own rounded scale: 32767 gives 0xFFFF, 16384
  // gives 0xC000, 0 gives 0x7FFF and -32768 gives 0.
  if (value >= 0) return kRest + static_cast<uint32_t>((value * 32768 + 16383) / 32767);
  return kRest - static_cast<uint32_t>((-value * 32767 + 16384) / 32768);
}

uint32_t PointOfView(uint8_t hat) {
  int dy = 0;  // -1 up, 1 down
  int dx = 0;  // -1 left, 1 right
  if ((hat & kHatUp) != 0) --dy;
  if ((hat & kHatDown) != 0) ++dy;
  if ((hat & kHatLeft) != 0) --dx;
  if ((hat & kHatRight) != 0) ++dx;
  // Clockwise from up, indexed by (dy + 1) * 3 + (dx + 1).
  constexpr uint32_t kByDirection[9] = {31500, 0, 4500, 27000, 0xFFFF, 9000, 22500, 18000, 13500};
  // Up with right is dy -1 and dx 1, index 2, 4500 (45 degrees). A centred hat is index 4, 0xFFFF.
  return kByDirection[(dy + 1) * 3 + (dx + 1)];
}

JoystickReading PlainJoystickReading(std::span<const int16_t> axes, std::span<const bool> buttons, uint8_t hat) {
  JoystickReading reading;
  uint32_t* const axis_fields[] = {&reading.x, &reading.y, &reading.z, &reading.r, &reading.u, &reading.v};
  // Axes the device lacks keep the reading's initial values.
  for (size_t i = 0; i < axes.size() && i < std::size(axis_fields); ++i) *axis_fields[i] = JoystickAxisValue(axes[i]);
  for (size_t i = 0; i < buttons.size() && i < 32; ++i) {
    if (buttons[i]) reading.buttons |= uint32_t{1} << i;
  }
  reading.pov = PointOfView(hat);
  PushAxesByHat(hat, reading);
  return reading;
}

JoystickReading PadReading(const PadSample& pad) {
  JoystickReading reading;
  reading.x = JoystickAxisValue(WithDeadZone(pad.left_x, kLeftStickDeadZone));
  reading.y = JoystickAxisValue(WithDeadZone(pad.left_y, kLeftStickDeadZone));
  // The right stick goes to u and r, because both triggers share z.
  reading.u = JoystickAxisValue(WithDeadZone(pad.right_x, kRightStickDeadZone));
  reading.r = JoystickAxisValue(WithDeadZone(pad.right_y, kRightStickDeadZone));
  // The left trigger's 0..32767 spans the 32768 values above the rest,
  // the right one's the 32767 below it.
  const int64_t raise = (int64_t{std::clamp<int16_t>(pad.left_trigger, 0, 32767)} * 32768 + 16383) / 32767;
  const int64_t lower = std::clamp<int16_t>(pad.right_trigger, 0, 32767);
  // Left trigger full gives 65535, right full gives 0, and both full give 32768, one step above
  // rest.
  reading.z = static_cast<uint32_t>(std::clamp<int64_t>(kRest + raise - lower, 0, kAxisMax));
  // The order here fixes the bits: `a` is bit 0, `left_shoulder` bit 4, `right_stick` bit 9.
  const bool buttons[] = {pad.a,    pad.b,     pad.x,          pad.y,          pad.left_shoulder,
                          pad.right_shoulder, pad.back, pad.start, pad.left_stick, pad.right_stick};
  for (size_t i = 0; i < std::size(buttons); ++i) {
    if (buttons[i]) reading.buttons |= uint32_t{1} << i;
  }
  reading.pov = PointOfView(pad.dpad);
  PushAxesByHat(pad.dpad, reading);
  return reading;
}

}  // namespace qv::platform
