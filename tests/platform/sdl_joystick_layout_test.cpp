// SDL's joystick and game controller values as the Windows joystick API's
// positions: the rest exactly at 0x7FFF, the ends at the ends, the hat as
// the point of view, and a pad in the layout joystick games expect.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/sdl/sdl_joystick_layout.h"

namespace qv::platform {
namespace {

// The rest is not halfway between the ends: 0x7FFF positions lie below it and 0x8000 above, while
// SDL has 32768 values below zero and 32767 above. No single offset fits, so -1 gives 0x7FFE (plus
// 32767) but 16384 gives 0xC000 (plus 32768).
TEST(SdlJoystickLayoutTest, AxesRestAtCentreAndReachBothEnds) {
  // The SDL side is an int, wider than SDL's 16-bit axis, so that 100000 and -100000 reach the
  // function uncut.
  const std::pair<int, uint32_t> cases[] = {
      {-32768, 0},     {-32767, 1},          {-16384, 0x3FFF}, {-1, 0x7FFE}, {0, 0x7FFF},
      {1, 0x8000},     {16384, 0xC000},      {32766, 0xFFFE},  {32767, 0xFFFF},
      {-100000, 0},    {100000, 0xFFFF},  // out of SDL's range: held at the ends
  };
  for (const auto& [sdl, expected] : cases) EXPECT_EQ(JoystickAxisValue(sdl), expected) << "SDL value " << sdl;
}

TEST(SdlJoystickLayoutTest, AxisValuesNeverGoBackwards) {
  uint32_t previous = JoystickAxisValue(-32768);
  for (int sdl = -32767; sdl <= 32767; ++sdl) {
    const uint32_t value = JoystickAxisValue(sdl);
    // Equal neighbours are allowed: the 32768 steps from -32768 up to 0 climb only 0x7FFF
    // positions, so at least two SDL values must share one. ASSERT ends the sweep at the first bad
    // value.
    ASSERT_GE(value, previous) << "SDL value " << sdl;
    ASSERT_LE(value, 0xFFFFU);
    // Only the exact rest reads as centred.
    ASSERT_EQ(value == 0x7FFF, sdl == 0) << "SDL value " << sdl;
    previous = value;
  }
}

TEST(SdlJoystickLayoutTest, HatsGiveThePointOfViewAndPushTheStick) {
  struct Case {
    uint8_t hat;
    // The point of view is in hundredths of a degree clockwise from up, so right is 9000. Up is 0,
    // which is why a centred hat needs 0xFFFF. Y grows downwards: up pushes it to 0.
    uint32_t pov, x, y;
  };
  const Case cases[] = {
      {0, 0xFFFF, 0x7FFF, 0x7FFF},
      {kHatUp, 0, 0x7FFF, 0},
      {kHatUp | kHatRight, 4500, 0xFFFF, 0},
      {kHatRight, 9000, 0xFFFF, 0x7FFF},
      {kHatDown | kHatRight, 13500, 0xFFFF, 0xFFFF},
      {kHatDown, 18000, 0x7FFF, 0xFFFF},
      {kHatDown | kHatLeft, 22500, 0, 0xFFFF},
      {kHatLeft, 27000, 0, 0x7FFF},
      {kHatUp | kHatLeft, 31500, 0, 0},
      // Opposite directions together cancel.
      {kHatUp | kHatDown, 0xFFFF, 0x7FFF, 0x7FFF},
      {kHatUp | kHatDown | kHatLeft, 27000, 0, 0x7FFF},
  };
  // With both axes at rest, a change in X or Y can come only from the hat.
  const std::array<int16_t, 2> resting{0, 0};
  for (const Case& c : cases) {
    // Without int{} the uint8_t would print as a character.
    SCOPED_TRACE(testing::Message() << "hat " << int{c.hat});
    const JoystickReading joystick = PlainJoystickReading(resting, {}, c.hat);
    PadSample pad;
    // The d-pad takes the same kHat bits as a joystick's hat, so one table serves both paths.
    pad.dpad = c.hat;
    const JoystickReading controller = PadReading(pad);
    for (const JoystickReading& reading : {joystick, controller}) {
      EXPECT_EQ(reading.pov, c.pov);
      EXPECT_EQ(reading.x, c.x);
      EXPECT_EQ(reading.y, c.y);
    }
  }
}

TEST(SdlJoystickLayoutTest, PlainJoysticksKeepTheirAxisAndButtonOrder) {
  const std::vector<int16_t> axes = {-32768, 32767, -1, 1, 100, -100, 5000};  // a seventh axis is left out
  std::array<bool, 40> buttons{};
  buttons[0] = buttons[5] = buttons[31] = true;
  buttons[32] = true;  // past the 32 the API has
  const JoystickReading reading = PlainJoystickReading(axes, buttons, 0);
  EXPECT_EQ(reading.x, 0U);
  EXPECT_EQ(reading.y, 0xFFFFU);
  EXPECT_EQ(reading.z, 0x7FFEU);
  EXPECT_EQ(reading.r, 0x8000U);
  // U and V get opposite values, so swapping the two would show.
  EXPECT_EQ(reading.u, JoystickAxisValue(100));
  EXPECT_EQ(reading.v, JoystickAxisValue(-100));
  // Button i is bit i; 1U keeps the shift to bit 31 unsigned.
  EXPECT_EQ(reading.buttons, (1U << 0) | (1U << 5) | (1U << 31));
  EXPECT_EQ(reading.pov, 0xFFFFU);

  // A joystick with two axes: the others rest.
  const std::array<int16_t, 2> two{-5, 5};
  const JoystickReading small = PlainJoystickReading(two, {}, 0);
  // A missing axis must read as the rest, since 0 would mean pushed fully to one end.
  EXPECT_EQ(small.z, 0x7FFFU);
  EXPECT_EQ(small.r, 0x7FFFU);
  EXPECT_EQ(small.u, 0x7FFFU);
  EXPECT_EQ(small.v, 0x7FFFU);
}

TEST(SdlJoystickLayoutTest, PadsReadInTheXboxLayout) {
  struct Case {
    const char* name;
    PadSample pad;
    JoystickReading expected;
  };
  const auto pad_with = [](auto change) {
    PadSample pad;
    change(pad);
    return pad;
  };
  // Starts from the default reading, which is a pad at rest, so a case names only the fields that
  // its input moves.
  const auto reading_with = [](auto change) {
    JoystickReading reading;
    change(reading);
    return reading;
  };
  const Case cases[] = {
      {"rest", PadSample{}, JoystickReading{}},
      {"buttons in order",
       pad_with([](PadSample& p) {
         // Ten buttons fill bits 0 to 9, which is 0x3FF. This case shows only that each has a bit;
         // the next one ties B to bit 1 and start to bit 7.
         p.a = p.b = p.x = p.y = p.left_shoulder = p.right_shoulder = p.back = p.start = p.left_stick =
             p.right_stick = true;
       }),
       reading_with([](JoystickReading& r) { r.buttons = 0x3FF; })},
      {"only B and start",
       pad_with([](PadSample& p) { p.b = p.start = true; }),
       reading_with([](JoystickReading& r) { r.buttons = (1U << 1) | (1U << 7); })},
      {"left stick full left and down",
       pad_with([](PadSample& p) {
         p.left_x = -32768;
         p.left_y = 32767;
       }),
       reading_with([](JoystickReading& r) {
         r.x = 0;
         r.y = 0xFFFF;
       })},
      // A worn stick resting a little off centre is centred; past the dead
      // zone the value is the stick's own.
      {"left stick within its dead zone",
       pad_with([](PadSample& p) {
         // The limit itself still counts as centred, and one more is outside. Both axes sit on it
         // together, about 1.41 times the zone as a diagonal, so the zone applies to each axis
         // separately, not as a circle.
         p.left_x = kLeftStickDeadZone;
         p.left_y = -kLeftStickDeadZone;
       }),
       JoystickReading{}},
      {"left stick past its dead zone",
       pad_with([](PadSample& p) { p.left_x = kLeftStickDeadZone + 1; }),
       reading_with([](JoystickReading& r) { r.x = JoystickAxisValue(kLeftStickDeadZone + 1); })},
      {"right stick as U and R",
       pad_with([](PadSample& p) {
         p.right_x = 32767;
         p.right_y = -32768;
       }),
       reading_with([](JoystickReading& r) {
         r.u = 0xFFFF;
         r.r = 0;
       })},
      {"right stick within its dead zone",
       pad_with([](PadSample& p) { p.right_x = kRightStickDeadZone; }),
       JoystickReading{}},
      {"left trigger raises Z", pad_with([](PadSample& p) { p.left_trigger = 32767; }),
       reading_with([](JoystickReading& r) { r.z = 0xFFFF; })},
      {"right trigger lowers Z", pad_with([](PadSample& p) { p.right_trigger = 32767; }),
       reading_with([](JoystickReading& r) { r.z = 0; })},
      {"both triggers", pad_with([](PadSample& p) { p.left_trigger = p.right_trigger = 32767; }),
       reading_with([](JoystickReading& r) { r.z = 0x8000; })},
      {"d-pad over the stick",
       pad_with([](PadSample& p) {
         // The stick is well to the right, yet the d-pad's left wins outright: X goes to 0, not to
         // a mix of the two.
         p.left_x = 20000;
         p.dpad = kHatLeft;
       }),
       reading_with([](JoystickReading& r) {
         r.x = 0;
         r.pov = 27000;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const JoystickReading reading = PadReading(c.pad);
    EXPECT_EQ(reading.x, c.expected.x);
    EXPECT_EQ(reading.y, c.expected.y);
    // Both triggers share Z, the left raising it and the right lowering it. Fully pressed together
    // they give 0x8000, one above the rest at 0x7FFF.
    EXPECT_EQ(reading.z, c.expected.z);
    EXPECT_EQ(reading.r, c.expected.r);
    EXPECT_EQ(reading.u, c.expected.u);
    // No case moves V, so it must stay at rest whatever the pad does.
    EXPECT_EQ(reading.v, c.expected.v);
    EXPECT_EQ(reading.buttons, c.expected.buttons);
    EXPECT_EQ(reading.pov, c.expected.pov);
  }
}

}  // namespace
}  // namespace qv::platform
