// The pieces of the input step that arithmetic decides: the key state
// machine, the cursor in game pixels, the joystick axes with their rest
// exactly at 0x7FFF, and the auto-hide timer across the millisecond
// clock's wrap. The step as a whole runs end to end in
// tests/engine/input_run_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine.h"
#include "engine/layers.h"
#include "shell/cursor_geometry.h"
#include "core/message_pump.h"
#include "platform/null/null_windows.h"
#include "shell/input_poll.h"
#include "shell/input_step.h"
#include "shell/joysticks.h"
#include "shell/key_steps.h"
#include "shell/shell_state.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

TEST(KeyStateMachineTest, CountersAndPressCountsFollowTheDownBitFrameByFrame) {
  struct Case {
    const char* name;
    std::string frames;  // one per frame: 'D' down, '.' up
    std::vector<int64_t> counters;
    int64_t presses;
  };
  const Case cases[] = {
      {"never pressed: minus the frames", "...", {-1, -2, -3}, 0},
      {"one frame", "D..", {1, -1, -2}, 1},
      {"held three frames", "DDD.", {1, 2, 3, -1}, 1},
      {"pressed twice", "D.DD.", {1, -1, 1, 2, -1}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InputState input;
    std::vector<int64_t> counters;
    for (const char frame : c.frames) {
      input.down[0x41] = frame == 'D' ? 0x80 : 0;
      StepKey(input, 0x41);
      counters.push_back(input.counter[0x41]);
    }
    EXPECT_EQ(counters, c.counters);
    EXPECT_EQ(input.press_count[0x41], c.presses);
    EXPECT_EQ(input.state[0x41], c.frames.back() == 'D' ? KeyState::kHeld : KeyState::kIdle);
  }
  // The counters are 64-bit: a hold past 2^32 frames carries on.
  InputState input;
  input.down[7] = 0x80;
  StepKey(input, 7);
  input.counter[7] = 0xFFFFFFFF;
  StepKey(input, 7);
  EXPECT_EQ(input.counter[7], int64_t{1} << 32);
}

TEST(KeyStateMachineTest, TheKeyboardStepsItsHundredAndSeventeenKeysAndNoOthers) {
  const std::vector<uint8_t> codes(kKeyCodeTable.begin(), kKeyCodeTable.end());
  EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
  EXPECT_EQ(std::adjacent_find(codes.begin(), codes.end()), codes.end());
  const auto stepped = [&codes](int code) { return std::find(codes.begin(), codes.end(), code) != codes.end(); };
  // Back, enter, shift, the arrows, digits, letters, F24, the sided Alt,
  // the OEM keys and the 102nd key are stepped; the mouse buttons, the
  // Windows keys, clear, select and the IME keys are not.
  for (const int code : {0x08, 0x0D, 0x10, 0x25, 0x30, 0x5A, 0x87, 0xA5, 0xBA, 0xC0, 0xDB, 0xDE, 0xE2}) {
    EXPECT_TRUE(stepped(code)) << code;
  }
  for (const int code : {0x01, 0x02, 0x04, 0x0C, 0x29, 0x5B, 0x5C, 0x88, 0x92, 0xB0, 0xC1, 0xDF, 0xE5}) {
    EXPECT_FALSE(stepped(code)) << code;
  }
}

TEST(CursorGeometryTest, ClientPointsBecomeGamePixelsThroughTheImageOffset) {
  struct Case {
    const char* name;
    int64_t x, y;
    int32_t client_width, client_height;
    int32_t width, height;
    CursorScaling scaling;
    bool main;
    PolledInput::Cursor expected;
  };
  const CursorScaling unscaled{0, 0, 640, 480};
  // A 640 x 360 game shown 1280 x 720 on a 1280 x 800 monitor: 40 pixels
  // of black above and below.
  const CursorScaling doubled{0, 40, 1280, 720};
  // A 640 x 480 game centred unscaled on a 1920 x 1080 client.
  const CursorScaling centred{640, 300, 640, 480};
  // A 640 x 480 game in the 1280 x 720 display mode: shown 960 x 720, 160
  // pixels in; a client pixel is two thirds of a game pixel.
  const CursorScaling two_thirds{160, 0, 960, 720};
  // A 1300 x 730 game in the 1600 x 900 display mode: shown 1600 x 898,
  // one row down.
  const CursorScaling one_row_down{0, 1, 1600, 898};
  const Case cases[] = {
      {"windowed, inside", 10, 20, 640, 480, 640, 480, unscaled, true, {10, 20, 0, 0}},
      {"windowed, right of the client", 640, 20, 640, 480, 640, 480, unscaled, true, {640, 20, 1, 1}},
      {"windowed, left of the client", -1, 20, 640, 480, 640, 480, unscaled, true, {-1, 20, 1, 1}},
      {"doubled: halved after the offset", 201, 141, 1280, 800, 640, 360, doubled, true, {100, 50, 0, 0}},
      {"doubled, on the black band above: outside the game only", 10, 20, 1280, 800, 640, 360, doubled, true,
       {5, -10, 1, 0}},
      {"doubled, just above the game rounds down", 10, 39, 1280, 800, 640, 360, doubled, true, {5, -1, 1, 0}},
      {"doubled, below the client", 10, 801, 1280, 800, 640, 360, doubled, true, {5, 380, 1, 1}},
      {"centred, left margin", 0, 300, 1920, 1080, 640, 480, centred, true, {-640, 0, 1, 0}},
      {"centred, off the client", -1, 300, 1920, 1080, 640, 480, centred, true, {-641, 0, 1, 1}},
      // The client's edges never lie outside the margin, though the
      // position rounds down past it.
      {"two thirds, the client's first column", 0, 100, 1280, 720, 640, 480, two_thirds, true, {-107, 66, 1, 0}},
      {"two thirds, the client's last column", 1279, 100, 1280, 720, 640, 480, two_thirds, true, {746, 66, 1, 0}},
      {"two thirds, left of the client", -1, 100, 1280, 720, 640, 480, two_thirds, true, {-108, 66, 1, 1}},
      {"two thirds, right of the client", 1280, 100, 1280, 720, 640, 480, two_thirds, true, {746, 66, 1, 1}},
      {"one row down, the client's first row", 533, 0, 1600, 900, 1300, 730, one_row_down, true, {433, -1, 1, 0}},
      {"one row down, the client's last row", 533, 899, 1600, 900, 1300, 730, one_row_down, true, {433, 730, 1, 0}},
      {"one row down, above the client", 533, -2, 1600, 900, 1300, 730, one_row_down, true, {433, -3, 1, 1}},
      {"no output yet: client pixels", 30, 40, 640, 480, 640, 480, CursorScaling{}, true, {30, 40, 0, 0}},
      {"a sub-window is never scaled", 30, 40, 200, 100, 200, 100, doubled, false, {30, 40, 0, 0}},
      {"a sub-window's corner with a negative offset", 0, 99, 200, 100, 200, 100, CursorScaling{-40, -40, 1280, 720},
       false, {0, 99, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ClientPoint point{c.x, c.y, c.client_width, c.client_height};
    const PolledInput::Cursor cursor = CursorInWindow(point, c.width, c.height, c.scaling, c.main);
    EXPECT_EQ(cursor.x, c.expected.x);
    EXPECT_EQ(cursor.y, c.expected.y);
    EXPECT_EQ(cursor.outside, c.expected.outside);
    EXPECT_EQ(cursor.outside_margin, c.expected.outside_margin);
  }
}

TEST(JoystickKeysTest, OneUnitOffTheRestIsADirectionAndButtonsAreTheirBits) {
  struct Case {
    uint32_t x, y;
    const char* directions;  // up, down, left, right
  };
  const Case cases[] = {
      {0x7FFF, 0x7FFF, "...."}, {0x7FFE, 0x7FFF, "..L."}, {0x8000, 0x7FFF, "...R"}, {0x7FFF, 0x7FFE, "U..."},
      {0x7FFF, 0x8000, ".D.."}, {0, 65535, ".DL."},     {65535, 0, "U..R"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
    InputState input;
    platform::JoystickReading reading;
    reading.x = c.x;
    reading.y = c.y;
    reading.buttons = 0x80000001;
    SetJoystickKeys(input, 15, &reading);
    std::string directions;
    for (int d = 0; d < 4; ++d) {
      directions += input.down[static_cast<size_t>(JoystickDirectionKey(15, d))] != 0 ? "UDLR"[d] : '.';
    }
    EXPECT_EQ(directions, c.directions);
    EXPECT_NE(input.down[static_cast<size_t>(JoystickButtonKey(15, 0))], 0);
    EXPECT_EQ(input.down[static_cast<size_t>(JoystickButtonKey(15, 1))], 0);
    EXPECT_NE(input.down[static_cast<size_t>(JoystickButtonKey(15, 31))], 0);
    // The last pad's last button is the last joystick key.
    EXPECT_EQ(JoystickButtonKey(15, 31), 959);
    // A pad that does not answer has every key up.
    SetJoystickKeys(input, 15, nullptr);
    EXPECT_EQ(std::count(input.down.begin(), input.down.end(), 0), kKeyCount);
  }
}

TEST(AutoHideTimeTest, TheComparisonHoldsAcrossTheClocksWrap) {
  struct Case {
    uint32_t later, earlier;
    bool after;
  };
  const Case cases[] = {
      {10, 5, true},           {5, 10, false},         {5, 5, false},
      {0x10, 0xFFFFFFF0, true},  // 32 ms, across the wrap
      {0xFFFFFFF0, 0x10, false},
  };
  for (const Case& c : cases) EXPECT_EQ(MillisecondsAfter(c.later, c.earlier), c.after) << c.later << " " << c.earlier;
}

// The input step on an engine whose main window armed its auto-hide timer
// at `armed` (the key was held then), stepped at the frame time `now`.
bool HiddenAfterStep(uint32_t armed, uint32_t now) {
  test::EngineFixture fixture{InstallEngineLayers};
  Engine& engine = fixture.engine();
  InstallEngineLayers(engine);
  WindowRecord& main = engine.windows.windows[0];
  main.auto_hide_armed = 1;
  main.auto_hide_time = armed;
  engine.frame.clock.time_stamp = now;
  StepInput(engine);
  EXPECT_EQ(engine.shell->cursor.visible == 0, fixture.platform().cursor->Facts().show_count < 0);
  return engine.shell->cursor.visible == 0;
}

TEST(AutoHideTimeTest, ThePointerHidesOnceTheDelayHasPassedAlsoAcrossTheWrap) {
  struct Case {
    const char* name;
    uint32_t armed, now;
    bool hidden;
  };
  const Case cases[] = {
      {"before the delay", 1000, 3500, false},
      {"after the delay", 1000, 3501, true},
      // Armed a minute before the wrap, stepped just after it: long past.
      {"past the delay across the wrap", 0xFFFF0000, 0x10, true},
      // Armed just before the wrap: the delay's end lies after it, and the
      // frame time before the wrap is not yet past it.
      {"the delay ends after the wrap", 0xFFFFFF00, 0xFFFFFF80, false},
      {"the delay ended after the wrap", 0xFFFFFF00, 0x900, true},
  };
  for (const Case& c : cases) EXPECT_EQ(HiddenAfterStep(c.armed, c.now), c.hidden) << c.name;
}

TEST(PollInputTest, AMinimisedWindowStillMarkedActiveIsToldItIsNot) {
  test::EngineFixture fixture{InstallEngineLayers};
  Engine& engine = fixture.engine();
  InstallEngineLayers(engine);
  platform::CreateWindowRequest request;
  request.client_width = 320;
  request.client_height = 200;
  ASSERT_TRUE(fixture.null_windows()->Create(0, request));
  engine.windows.created_state[0] = kWindowCreated;
  fixture.null_windows()->Show(0, platform::ShowCommand::kMinimize);
  DrainMessages(engine);
  // A host that minimised the window without saying it lost the keyboard.
  engine.windows.windows[0].active = 1;
  PollInput(engine);
  EXPECT_EQ(engine.shell->input.polled.focus_window, 0);
  DrainMessages(engine);
  EXPECT_EQ(engine.windows.windows[0].active, 0);
  // Told once: the queue stays empty while the window stays minimised.
  engine.windows.windows[0].active = 1;
  PollInput(engine);
  EXPECT_FALSE(fixture.platform().messages->HasMessage());
}

}  // namespace
}  // namespace qv
