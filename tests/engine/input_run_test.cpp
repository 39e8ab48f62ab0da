// The input step end to end: a game records system variables into arrays
// frame by frame while the headless user (QV_EVENTS) presses keys, moves
// and clicks the mouse, turns the wheel, leaves the window, plugs in
// joysticks and drags the window by its drag layer.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/window_geometry.h"
#include "shell/shell_state.h"
#include "tests/engine/input_run.h"
#include "tools/generated_images.h"

namespace qv::test {
namespace {

// Each case: the events, then for some probes what they read from a first
// frame to frame 9 (the main window is active from frame 2).
struct SeriesCase {
  const char* name;
  const char* events;
  std::map<size_t, std::vector<int64_t>> series;
};

constexpr int kFirstChecked = 3, kLastChecked = 9;

class InputRunTest : public InputRun {
 protected:
  // A run per case, each checked from the first frame `first` names for
  // the probe.
  template <size_t kCount>
  void RunSeriesCases(const std::vector<Expr>& probes, const SeriesCase (&cases)[kCount],
                      const std::function<int(size_t probe)>& first) {
    for (const SeriesCase& c : cases) {
      SCOPED_TRACE(c.name);
      RunPlan plan;
      plan.probes = probes;
      plan.events = c.events;
      ASSERT_TRUE(Run(plan));
      for (const auto& [probe, expected] : c.series) {
        EXPECT_EQ(Recorded(probe, first(probe), kLastChecked), expected) << probe;
      }
    }
  }
};

TEST_F(InputRunTest, KeyPressesHoldsAndTheAnyKey) {
  enum Probe : size_t { kA, kAPresses, kAny, kAnyPresses, kShift, kRightShift, kWindowsKey, kLastCode };
  const std::vector<Expr> probes = {KeyCounter(0x41), PressCount(0x41), AnyKeyCounter(), AnyKeyPressCount(),
                                    KeyCounter(0x10), KeyCounter(0xA1),  KeyCounter(0x5B), LastKeyCode()};
  const SeriesCase cases[] = {
      {"untouched: minus the frames since the start", "",
       {{kA, {-3, -4, -5, -6, -7, -8, -9}}, {kAPresses, {0, 0, 0, 0, 0, 0, 0}}, {kAny, {-3, -4, -5, -6, -7, -8, -9}}}},
      {"one frame: 1, -1, -2 and one press", "5 key down 0x41\n6 key up 0x41",
       {{kA, {-3, -4, 1, -1, -2, -3, -4}},
        {kAPresses, {0, 0, 1, 1, 1, 1, 1}},
        {kAny, {-3, -4, 1, -1, -2, -3, -4}},
        {kAnyPresses, {0, 0, 1, 1, 1, 1, 1}},
        {kLastCode, {0, 0, 0x41, 0x41, 0x41, 0x41, 0x41}}}},
      {"held three frames", "5 key down 0x41\n8 key up 0x41",
       {{kA, {-3, -4, 1, 2, 3, -1, -2}}, {kAPresses, {0, 0, 1, 1, 1, 1, 1}}}},
      {"pressed and released between two frames still counts once", "5 key down 0x41\n5 key up 0x41",
       {{kA, {-3, -4, 1, -1, -2, -3, -4}}, {kAPresses, {0, 0, 1, 1, 1, 1, 1}}}},
      {"auto-repeat is no new press", "5 key down 0x41\n6 key down 0x41\n7 key down 0x41\n8 key up 0x41",
       {{kA, {-3, -4, 1, 2, 3, -1, -2}}, {kAPresses, {0, 0, 1, 1, 1, 1, 1}}}},
      {"any key: held while either of two overlapping keys is",
       "5 key down 0x41\n6 key down 0x42\n7 key up 0x41\n8 key up 0x42",
       {{kA, {-3, -4, 1, 2, -1, -2, -3}}, {kAny, {-3, -4, 1, 2, 3, -1, -2}}, {kAnyPresses, {0, 0, 1, 1, 1, 1, 1}}}},
      {"right shift holds shift too", "5 key down 0xA1\n7 key up 0xA1",
       {{kShift, {-3, -4, 1, 2, -1, -2, -3}}, {kRightShift, {-3, -4, 1, 2, -1, -2, -3}}, {kA, {-3, -4, -5, -6, -7, -8, -9}}}},
      {"a key the keyboard does not step is frozen and no key for the any-key", "5 key down 0x5B",
       {{kWindowsKey, {0, 0, 0, 0, 0, 0, 0}}, {kAny, {-3, -4, -5, -6, -7, -8, -9}}, {kLastCode, {0, 0, 0x5B, 0x5B, 0x5B, 0x5B, 0x5B}}}},
  };
  RunSeriesCases(probes, cases, [](size_t) { return kFirstChecked; });
}

TEST_F(InputRunTest, MouseButtonsWheelAndMovement) {
  enum Probe : size_t { kLeft, kRight, kWheelForward, kWheelBackward, kMoved, kX, kY, kLastButton };
  const std::vector<Expr> probes = {KeyCounter(1), KeyCounter(2), KeyCounter(5), KeyCounter(6),
                                    KeyCounter(7), CursorX(),     CursorY(),     LastMouseButton()};
  const SeriesCase cases[] = {
      {"wheel forward: key 5 for one frame", "5 wheel 120",
       {{kWheelForward, {-3, -4, 1, -1, -2, -3, -4}}, {kWheelBackward, {-3, -4, -5, -6, -7, -8, -9}}}},
      {"wheel backward: key 6 for one frame", "5 wheel -240",
       {{kWheelForward, {-3, -4, -5, -6, -7, -8, -9}}, {kWheelBackward, {-3, -4, 1, -1, -2, -3, -4}}}},
      {"a move: key 7 for a frame, the cursor in client pixels", "5 mouse move 10 20\n6 mouse move 11 20",
       {{kMoved, {-3, -4, 1, 2, -1, -2, -3}}, {kX, {10, 11, 11, 11, 11}}, {kY, {20, 20, 20, 20, 20}}}},
      {"outside the client: the cursor follows, no move, no press", "5 mouse move -5 700\n6 mouse down left",
       {{kMoved, {-3, -4, -5, -6, -7, -8, -9}},
        {kX, {-5, -5, -5, -5, -5}},
        {kY, {700, 700, 700, 700, 700}},
        {kLeft, {-3, -4, -5, -6, -7, -8, -9}}}},
      {"a click held two frames", "5 mouse move 100 100\n6 mouse down right\n8 mouse up right",
       {{kRight, {-3, -4, -5, 1, 2, -1, -2}}, {kLastButton, {0, 0, 0, 2, 2, 2, 2}}}},
      {"a hold that began inside goes on outside", "5 mouse move 100 100\n6 mouse down left\n7 mouse move -50 -50\n9 mouse up left",
       {{kLeft, {-3, -4, -5, 1, 2, 3, -1}}, {kLastButton, {0, 0, 0, 1, 1, 1, 1}}}},
      {"a click shorter than a frame", "5 mouse move 100 100\n6 mouse down left\n6 mouse up left",
       {{kLeft, {-3, -4, -5, 1, -1, -2, -3}}}},
  };
  // Cursor series start at frame 5, where the events begin.
  RunSeriesCases(probes, cases, [](size_t probe) { return probe == kX || probe == kY ? 5 : kFirstChecked; });
}

TEST_F(InputRunTest, InFullScreenTheCursorIsInGamePixelsAndTheBlackBandStillTakesClicks) {
  // A 640 x 360 game on a 1280 x 800 monitor: shown 1280 x 720, 40 pixels
  // down.
  RunPlan plan;
  plan.game_width = 640;
  plan.game_height = 360;
  plan.monitors = "1280x800+0+0";
  plan.setup = [](t::ScriptBuilder& s) {
    s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("fullscreen", Expr::Int(1));
  };
  plan.probes = {CursorX(), CursorY(), KeyCounter(1)};
  plan.events = "5 mouse move 201 141\n6 mouse move 10 20\n7 mouse down left\n8 mouse up left\n9 mouse move 1279 799";
  ASSERT_TRUE(Run(plan));
  ASSERT_EQ(last_output_, (ScreenSize{1280, 720}));
  ASSERT_EQ(last_offset_, (ScreenSize{0, 40}));
  EXPECT_EQ(Recorded(0, 5, 9), (std::vector<int64_t>{100, 5, 5, 5, 639}));
  EXPECT_EQ(Recorded(1, 5, 9), (std::vector<int64_t>{50, -10, -10, -10, 379}));
  // Above the game but on the screen: the click counts.
  EXPECT_EQ(Recorded(2, 6, 9), (std::vector<int64_t>{-6, 1, -1, -2}));
}

// A click on the client's edge rows and columns counts in full screen,
// though the position there rounds down to just off the game.
TEST_F(InputRunTest, InFullScreenAClickOnTheClientsEdgeCounts) {
  struct Case {
    const char* name;
    int32_t game_width, game_height;
    ScreenSize output, offset;  // the display mode's picture
    int click_x, click_y;       // client pixels
    int64_t cursor_x, cursor_y;
  };
  const Case cases[] = {
      // The 1600 x 900 mode: shown 1600 x 898, one row down.
      {"1300 x 730, the first row", 1300, 730, {1600, 898}, {0, 1}, 533, 0, 433, -1},
      {"1300 x 730, the last row", 1300, 730, {1600, 898}, {0, 1}, 533, 899, 433, 730},
      // The 1280 x 720 mode: shown 960 x 720, 160 columns in.
      {"640 x 480, the first column", 640, 480, {960, 720}, {160, 0}, 0, 360, -107, 240},
      {"640 x 480, the last column", 640, 480, {960, 720}, {160, 0}, 1279, 360, 746, 240},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunPlan plan;
    plan.game_width = c.game_width;
    plan.game_height = c.game_height;
    plan.setup = [](t::ScriptBuilder& s) {
      s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("fullscreen", Expr::Int(1));
    };
    plan.probes = {CursorX(), CursorY(), KeyCounter(1), PressCount(1)};
    plan.events = "5 mouse move " + std::to_string(c.click_x) + " " + std::to_string(c.click_y) +
                  "\n6 mouse down left\n7 mouse up left";
    ASSERT_TRUE(Run(plan));
    ASSERT_EQ(last_output_, c.output);
    ASSERT_EQ(last_offset_, c.offset);
    EXPECT_EQ(Recorded(0, 5, 5)[0], c.cursor_x);
    EXPECT_EQ(Recorded(1, 5, 5)[0], c.cursor_y);
    EXPECT_EQ(Recorded(2, 6, 8), (std::vector<int64_t>{1, -1, -2}));
    EXPECT_EQ(Recorded(3, 8, 8)[0], 1);
  }
}

// MOUSE x= and y= move the pointer itself: the next frames read it there
// (the point is put at the image's offset unscaled, the other coordinate
// stays where the pointer is), and the window hears of the move, until the
// user moves the mouse again.
TEST_F(InputRunTest, TheMouseCommandMovesThePointerTheNextFramesRead) {
  struct Case {
    const char* name;
    const char* monitors;
    const char* events;
    std::vector<int64_t> x, y, moved;  // frames 4 to 10
  };
  const Case cases[] = {
      {"windowed", "", "3 mouse move 100 100\n9 mouse move 50 60",
       {100, 300, 300, 300, 300, 50, 50}, {100, 100, 100, 200, 200, 60, 60}, {-1, -2, 1, -1, 1, 2, -1}},
      // Maximised on a desktop whose work area is 960 x 720: a client pixel
      // is two thirds of a game pixel.
      {"scaled to 960 x 720", "960x760+0+0", "2 maximize\n3 mouse move 600 450\n9 mouse move 30 60",
       {400, 300, 200, 200, 200, 20, 20}, {300, 300, 300, 200, 133, 40, 40}, {-1, -2, 1, -1, 1, 2, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunPlan plan;
    plan.monitors = c.monitors;
    // MOUSE x=300 in frame 5, MOUSE y=200 in frame 7.
    plan.every_frame = [](t::ScriptBuilder& s) {
      s.If(Expr::Var(kFrameVariable) == Expr::Int(4));
      s.Cmd(t::kCmdMouse).Arg("x", Expr::Int(300));
      s.EndIf();
      s.If(Expr::Var(kFrameVariable) == Expr::Int(6));
      s.Cmd(t::kCmdMouse).Arg("y", Expr::Int(200));
      s.EndIf();
    };
    plan.probes = {CursorX(), CursorY(), KeyCounter(7)};
    plan.events = c.events;
    ASSERT_TRUE(Run(plan));
    EXPECT_EQ(Recorded(0, 4, 10), c.x);
    EXPECT_EQ(Recorded(1, 4, 10), c.y);
    EXPECT_EQ(Recorded(2, 4, 10), c.moved);
  }
}

// Full screen puts the pointer at the monitor's centre: (960, 540) of the
// 1920 x 1080 monitor, which the 1280 x 720 mode shows 640 x 480 at 960 x
// 720, 160 pixels in.
TEST_F(InputRunTest, FullScreenPutsThePointerAtTheMonitorsCentre) {
  RunPlan plan;
  plan.setup = [](t::ScriptBuilder& s) {
    s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("fullscreen", Expr::Int(1));
  };
  plan.probes = {CursorX(), CursorY()};
  plan.events = "1 mouse move 10 10";
  ASSERT_TRUE(Run(plan));
  ASSERT_EQ(last_offset_, (ScreenSize{160, 0}));
  EXPECT_EQ(Recorded(0, 3, 4), (std::vector<int64_t>{533, 533}));
  EXPECT_EQ(Recorded(1, 3, 4), (std::vector<int64_t>{360, 360}));
}

// MENUSHOW from a right click opens the popup under the pointer, however
// the window shows the game.
TEST_F(InputRunTest, ARightClickPopupOpensAtThePointer) {
  struct Case {
    const char* name;
    const char* monitors;
    const char* window_change;  // the event of frame 2
    int fullscreen;
    ScreenSize output, offset;
    int click_x, click_y;  // client pixels
  };
  const Case cases[] = {
      {"the game's own size", "", "", 0, {640, 480}, {0, 0}, 300, 200},
      // A work area of 960 x 720: the frame fills the client.
      {"maximised to 960 x 720", "960x760+0+0", "maximize", 0, {960, 720}, {0, 0}, 700, 400},
      // A work area of 1920 x 1040: black bands left and right.
      {"maximised between bands", "", "maximize", 0, {1386, 1040}, {267, 0}, 1000, 500},
      {"full screen in the 1280 x 720 mode", "", "", 1, {960, 720}, {160, 0}, 1000, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunPlan plan;
    plan.monitors = c.monitors;
    const int fullscreen = c.fullscreen;
    plan.setup = [fullscreen](t::ScriptBuilder& s) {
      const auto item = [&s](const char* path, const char* caption) {
        return s.Cmd(t::kCmdMenuItem).Arg("path", Expr::Str(path)).Arg("caption", Expr::Str(caption))
            .Arg("order", Expr::Int(1));
      };
      item("pop/", "pop");
      item("pop/one", "One").Arg("id", Expr::Int(1));
      if (fullscreen != 0) s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("fullscreen", Expr::Int(1));
    };
    plan.every_frame = [](t::ScriptBuilder& s) {
      s.If(KeyCounter(2) == Expr::Int(1));
      s.Cmd(t::kCmdMenuShow).Arg("path", Expr::Str("pop/")).Arg("show", Expr::Int(1));
      s.EndIf();
    };
    plan.events = (*c.window_change != '\0' ? "2 " + std::string(c.window_change) + "\n" : std::string()) +
                  "3 mouse move " + std::to_string(c.click_x) + " " + std::to_string(c.click_y) +
                  "\n4 mouse down right\n5 mouse up right";
    ASSERT_TRUE(Run(plan));
    ASSERT_EQ(last_output_, c.output);
    ASSERT_EQ(last_offset_, c.offset);
    std::string popups;
    for (const std::string& line : fixture_->transcript()) {
      if (line.find("\"kind\":\"popup\"") != std::string::npos) popups += line + "\n";
    }
    EXPECT_EQ(popups, "{\"kind\":\"popup\",\"menu\":\"One\",\"x\":\"" + std::to_string(c.click_x) + "\",\"y\":\"" +
                          std::to_string(c.click_y) + "\",\"answer\":\"cancel\"}\n");
  }
}

TEST_F(InputRunTest, WithoutAnActiveWindowEveryKeyIsReleasedAndTheCursorStays) {
  RunPlan plan;
  plan.probes = {KeyCounter(0x41), KeyCounter(1), KeyCounter(0x42), CursorX()};
  plan.events =
      "4 mouse move 100 100\n5 key down 0x41\n5 mouse down left\n8 focus out\n"
      "9 mouse move 300 300\n9 key down 0x42\n11 focus in";
  ASSERT_TRUE(Run(plan));
  EXPECT_EQ(Recorded(0, 5, 12), (std::vector<int64_t>{1, 2, 3, -1, -2, -3, -4, -5}));
  EXPECT_EQ(Recorded(1, 5, 12), (std::vector<int64_t>{1, 2, 3, -1, -2, -3, -4, -5}));
  // Typed while another program had the keyboard.
  EXPECT_EQ(Recorded(2, 9, 12), (std::vector<int64_t>{-9, -10, -11, -12}));
  EXPECT_EQ(Recorded(3, 7, 12), (std::vector<int64_t>{100, 100, 100, 100, 300, 300}));
}

TEST_F(InputRunTest, JoystickAxesButtonsPlugAndUnplug) {
  // Frame, what happens, which of pad 0's up, down, left, right and button
  // 3 are held then, and pad 1's button 31.
  struct Step {
    int frame;
    const char* events;
    const char* held;  // "UDLRB" with '.' for not held, then pad 1's button
  };
  const Step steps[] = {
      {3, "joy 0 plug", "......"},
      {4, "joy 0 axis 0 0x7FFE", "..L..."},
      {5, "joy 0 axis 0 0x7FFF", "......"},
      {6, "joy 0 axis 0 0x8000", "...R.."},
      {7, "joy 0 axis 0 0x7FFF\n7 joy 0 axis 1 0x7FFE", "U....."},
      {8, "joy 0 axis 1 0x8000\n8 joy 0 button 3 down", ".D..B."},
      {9, "joy 1 plug\n9 joy 1 button 31 down", ".D..BX"},
      {10, "joy 0 unplug", ".....X"},
      {11, "joy 0 plug", ".....X"},
  };
  RunPlan plan;
  plan.setup = [](t::ScriptBuilder& s) { s.Cmd(t::kCmdInputSwitches).Arg("joystick", Expr::Int(1)); };
  plan.probes = {PadDirectionCounter(0, 0), PadDirectionCounter(1, 0), PadDirectionCounter(2, 0),
                 PadDirectionCounter(3, 0), PadButtonCounter(3),       PadButtonCounter(32 + 31),
                 PadButtonPressCount(3)};
  for (const Step& step : steps) plan.events += std::to_string(step.frame) + " " + step.events + "\n";
  ASSERT_TRUE(Run(plan));
  for (const Step& step : steps) {
    std::string held;
    for (size_t probe = 0; probe < 6; ++probe) {
      held += Recorded(probe, step.frame, step.frame)[0] > 0 ? "UDLRBX"[probe] : '.';
    }
    EXPECT_EQ(held, step.held) << "frame " << step.frame;
  }
  EXPECT_EQ(Recorded(4, 8, 11), (std::vector<int64_t>{1, 2, -1, -2}));
  EXPECT_EQ(Recorded(6, 12, 12)[0], 1);

  // With joystick polling off (the default) no joystick key moves.
  plan.setup = nullptr;
  ASSERT_TRUE(Run(plan));
  for (size_t probe = 0; probe < 6; ++probe) EXPECT_EQ(Recorded(probe, 3, 11), std::vector<int64_t>(9, 0)) << probe;
}

TEST_F(InputRunTest, ThePointerHidesAfterTwoAndAHalfSecondsOfKeyboardAndShowsOnAMove) {
  RunPlan plan;
  plan.frames = 200;
  plan.events = "4 mouse move 100 100\n5 key down 0x41\n190 mouse move 101 100";
  ASSERT_TRUE(Run(plan));
  ASSERT_EQ(cursor_log_->changes.size(), 2u);
  // Armed in frame 5; frames are 1000 / 60 ms apart: 2500 ms are 150
  // frames, and the frame after the one that passes them hides.
  const auto [hidden_in, hidden] = cursor_log_->changes[0];
  EXPECT_FALSE(hidden);
  EXPECT_GE(hidden_in, 5u + 150u);
  EXPECT_LE(hidden_in, 5u + 152u);
  EXPECT_EQ(cursor_log_->changes[1], (std::pair<uint64_t, bool>{190, true}));
  EXPECT_GE(fixture_->platform().cursor->Facts().show_count, 0);
}

TEST_F(InputRunTest, SwitchingTheMouseOffHidesThePointerAndFreezesTheButtons) {
  RunPlan plan;
  plan.frames = 30;
  // INPUT mouse=0 in frame 10, mouse=1 in frame 20.
  plan.every_frame = [](t::ScriptBuilder& s) {
    s.If(Expr::Var(kFrameVariable) == Expr::Int(9));
    s.Cmd(t::kCmdInputSwitches).Arg("mouse", Expr::Int(0));
    s.EndIf();
    s.If(Expr::Var(kFrameVariable) == Expr::Int(19));
    s.Cmd(t::kCmdInputSwitches).Arg("mouse", Expr::Int(1));
    s.EndIf();
  };
  plan.probes = {KeyCounter(1)};
  plan.events = "4 mouse move 100 100\n14 mouse down left\n15 mouse up left\n24 mouse down left";
  ASSERT_TRUE(Run(plan));
  // Applied by the next frame's input step.
  EXPECT_EQ(cursor_log_->changes, (std::vector<std::pair<uint64_t, bool>>{{11, false}, {21, true}}));
  // Frames 11 to 20 leave the buttons as frame 10 did.
  EXPECT_EQ(Recorded(0, 10, 12), (std::vector<int64_t>{-10, -10, -10}));
  EXPECT_EQ(Recorded(0, 20, 25), (std::vector<int64_t>{-10, -11, -12, -13, 1, 2}));
}

TEST_F(InputRunTest, SwitchingTheKeyboardOffFreezesItsKeysWhereTheyWere) {
  RunPlan plan;
  plan.frames = 20;
  // INPUT keyboard=0 in frame 6 (while A is held), keyboard=1 in frame 12.
  plan.every_frame = [](t::ScriptBuilder& s) {
    s.If(Expr::Var(kFrameVariable) == Expr::Int(5));
    s.Cmd(t::kCmdInputSwitches).Arg("keyboard", Expr::Int(0));
    s.EndIf();
    s.If(Expr::Var(kFrameVariable) == Expr::Int(11));
    s.Cmd(t::kCmdInputSwitches).Arg("keyboard", Expr::Int(1));
    s.EndIf();
  };
  plan.probes = {KeyCounter(0x41), AnyKeyCounter(), KeyCounter(0x42)};
  plan.events = "5 key down 0x41\n8 key up 0x41\n9 key down 0x42\n10 key up 0x42";
  ASSERT_TRUE(Run(plan));
  // Held in frames 5 and 6, then frozen until frame 13 steps again (each
  // switch counts from the next frame's input step).
  EXPECT_EQ(Recorded(0, 5, 14), (std::vector<int64_t>{1, 2, 2, 2, 2, 2, 2, 2, -1, -2}));
  EXPECT_EQ(Recorded(1, 5, 14), (std::vector<int64_t>{1, 2, 2, 2, 2, 2, 2, 2, -1, -2}));
  // A press while the keyboard was off never happened for the script.
  EXPECT_EQ(Recorded(2, 6, 14), (std::vector<int64_t>{-6, -6, -6, -6, -6, -6, -6, -7, -8}));
}

TEST_F(InputRunTest, AClickOnTheDragLayerDragsTheWindowUntilTheButtonIsReleased) {
  // A 64 x 64 handle at the client's top-left corner, checkered in 32-pixel
  // squares: red at the top left, black at the top right.
  t::GeneratedImage handle{t::GeneratedKind::kChecker, 64, 64, 0xFF0000, 0x000000};
  handle.cell = 32;
  RunPlan plan;
  plan.files = {{"cg\\handle.bmp", t::GeneratedImageFile(handle, "handle.bmp")}};
  plan.setup = [](t::ScriptBuilder& s) {
    s.Cmd(t::kCmdCg).Arg("name", Expr::Str("handle")).Arg("file", Expr::Str("cg/handle.bmp"))
        .Arg("priority", Expr::Int(1));
    s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("drag_layer", Expr::Str("handle"));
  };
  // The main window's place, asked for every frame.
  constexpr uint16_t kWindowX = 1050, kWindowY = 1051;
  plan.variables = {kWindowX, kWindowY};
  plan.every_frame = [](t::ScriptBuilder& s) {
    s.Cmd(t::kCmdWindowInfo).Arg("window", Expr::Int(0)).Arg("result", Expr::Var(kWindowX)).Arg("x", Expr::Int(1));
    s.Cmd(t::kCmdWindowInfo).Arg("window", Expr::Int(0)).Arg("result", Expr::Var(kWindowY)).Arg("y", Expr::Int(1));
  };
  plan.probes = {KeyCounter(1), Expr::Var(kWindowX), Expr::Var(kWindowY)};
  const platform::ScreenPoint start = platform::CentreInWorkArea(platform::kNullWorkArea, 640, 480);
  struct Case {
    const char* name;
    const char* events;
    platform::ScreenPoint moved;
  };
  const Case cases[] = {
      // The drag begins once frame 5 has asked for it; then the window
      // follows the pointer (each move in the moved window's client).
      {"dragged from the handle",
       "4 mouse move 10 10\n5 mouse down left\n7 mouse move 60 40\n8 mouse move 110 20\n9 mouse up left\n"
       "10 mouse move 0 0",
       {150, 40}},
      {"a click on a black pixel of the handle is no drag",
       "4 mouse move 40 10\n5 mouse down left\n6 mouse move 90 40\n8 mouse up left", {0, 0}},
      {"a click beside the handle is no drag",
       "4 mouse move 10 70\n5 mouse down left\n6 mouse move 60 100\n8 mouse up left", {0, 0}},
      {"a click released before the drag begins",
       "4 mouse move 10 10\n5 mouse down left\n5 mouse up left\n6 mouse move 60 40", {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plan.events = c.events;
    ASSERT_TRUE(Run(plan));
    EXPECT_EQ(Recorded(1, 4, 4)[0], start.x);
    EXPECT_EQ(Recorded(2, 4, 4)[0], start.y);
    EXPECT_EQ(Recorded(1, 11, 11)[0], start.x + c.moved.x);
    EXPECT_EQ(Recorded(2, 11, 11)[0], start.y + c.moved.y);
    // The click reached the script either way.
    EXPECT_EQ(Recorded(0, 5, 5)[0], 1);
  }
}

}  // namespace
}  // namespace qv::test
