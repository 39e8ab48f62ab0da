// The SDL input back end end to end, in-process on SDL's dummy video driver
// (no display needed): a key held in the main window and a virtual joystick
// pushed one unit off its rest reach the system variables a compiled script
// records frame by frame, through start-up, the main loop and the input
// step.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "core/program_paths.h"
#include "engine/layers.h"
#include "engine/main_loop.h"
#include "engine/startup.h"
#include "platform/platform.h"
#include "platform/selector/platform_selector.h"
#include "script/variables.h"
#include "tests/support/temp_folder.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/pack_writer.h"

namespace qv {
namespace {

namespace t = tools;
using t::Expr;

constexpr uint16_t kFrameVariable = 1000;
constexpr uint16_t kFirstRecording = 1100;
constexpr int kFrames = 12;

// What each probe records, by its index.
enum Probe : int { kKeyA, kPadLeft, kPadRight, kPadUp, kPadDown, kPadButton1, kPadButton0, kSecondPadLeft, kProbes };

Expr ProbeExpression(int probe) {
  const auto pad_direction = [](int direction, int pad) {
    return Expr::Element(static_cast<uint16_t>(276 + direction), {Expr::Int(pad)});
  };
  switch (probe) {
    case kKeyA: return Expr::Element(144, {Expr::Int('A')});
    case kPadUp: return pad_direction(0, 0);
    case kPadDown: return pad_direction(1, 0);
    case kPadLeft: return pad_direction(2, 0);
    case kPadRight: return pad_direction(3, 0);
    case kPadButton1: return Expr::Element(280, {Expr::Int(1)});
    case kPadButton0: return Expr::Element(280, {Expr::Int(0)});
    case kSecondPadLeft: return pad_direction(2, 1);
    default: return Expr::Int(0);
  }
}

// Turns joystick polling on, then stores every probe into its own array at
// the frame's index each frame (frame 1 at 0).
t::GameData RecordingGame() {
  t::GameData game;
  game.config.title = "sdl input";
  game.messages = {{900000, "#900000"}};
  t::VariableDefinition frame;
  frame.number = kFrameVariable;
  game.definitions.push_back(frame);
  for (int probe = 0; probe < kProbes; ++probe) {
    t::VariableDefinition recording;
    recording.number = static_cast<uint16_t>(kFirstRecording + probe);
    recording.dims = {kFrames + 1};
    game.definitions.push_back(recording);
  }
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("close_mode", Expr::Int(2));
  s.Cmd(t::kCmdInputSwitches).Arg("joystick", Expr::Int(1));
  s.Label("FRAME");
  for (int probe = 0; probe < kProbes; ++probe) {
    s.Assign(Expr::Element(static_cast<uint16_t>(kFirstRecording + probe), {Expr::Var(kFrameVariable)}),
             ProbeExpression(probe));
  }
  s.Assign(Expr::Var(kFrameVariable), Expr::Var(kFrameVariable) + Expr::Int(1));
  s.Wait(1).Jump("FRAME");
  game.scripts = {{"start.txt", 0, s.Build()}};
  return game;
}

// The SDL window that shows engine window 0 (the only one the game makes).
Uint32 MainSdlWindowId() {
  for (Uint32 id = 1; id < 64; ++id) {
    if (SDL_GetWindowFromID(id) != nullptr) return id;
  }
  return 0;
}

void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }

class SdlInputRunTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }

  std::vector<int64_t> Recorded(Engine& engine, int probe) {
    std::vector<int64_t> values;
    for (int frame = 1; frame <= kFrames - 1; ++frame) {
      values.push_back(ReadIntElement(engine, kFirstRecording + probe, frame - 1));
    }
    return values;
  }

  test::TempFolder root;
};

// The frames from the first that reads 1 count up one a frame to the end;
// that first frame comes within the first three.
void ExpectHeldFromTheStart(const std::vector<int64_t>& series, const char* what) {
  SCOPED_TRACE(what);
  size_t first = 0;
  while (first < series.size() && series[first] != 1) ++first;
  ASSERT_LT(first, 3U) << ::testing::PrintToString(series);
  for (size_t frame = first; frame < series.size(); ++frame) {
    EXPECT_EQ(series[frame], static_cast<int64_t>(frame - first + 1)) << ::testing::PrintToString(series);
  }
}

void ExpectNeverHeld(const std::vector<int64_t>& series, const char* what) {
  for (int64_t value : series) EXPECT_LE(value, 0) << what << ": " << ::testing::PrintToString(series);
}

TEST_F(SdlInputRunTest, AHeldKeyAndAJoystickOneUnitOffItsRestReachTheScript) {
  platform::PlatformOptions options;
  options.backend = platform::Backend::kSdl;
  options.virtual_clock = true;
  options.lock_folder = root.Join("locks");
  options.frame_limit = kFrames;
  std::string error;
  std::unique_ptr<platform::Platform> platform = platform::CreatePlatform(options, &error);
  ASSERT_NE(platform, nullptr) << error;
  if (SDL_NumJoysticks() > 0) GTEST_SKIP() << "a joystick of the machine takes pad 0";
  auto engine = std::make_unique<Engine>(*platform);
  HostProgramLocation location;
  location.executable_path = root.Join("Game Folder/Game");
  location.app_data_folder = root.Join("home/.local/share");
  location.documents_folder = root.Join("home/Documents");
  root.WriteFile("Game Folder/Game", "");
  root.WriteFile("Game Folder/data.qpf", std::span<const uint8_t>(t::PackGameFiles(RecordingGame())));
  ASSERT_TRUE(InitProgramPaths(engine->core.paths, location, *platform->files));
  platform->files->SetCurrentFolder(engine->core.paths.host_program_folder);
  InstallEngineLayers(*engine);

  // A joystick plugged before the run: X one unit left of its rest, Y at
  // rest, its second button held.
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, 2, 4, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* joystick = SDL_JoystickOpen(device);
  ASSERT_NE(joystick, nullptr) << SDL_GetError();
  SDL_JoystickSetVirtualAxis(joystick, 0, -1);
  SDL_JoystickSetVirtualButton(joystick, 1, 1);

  const char* arguments[] = {"game"};
  StartupOptions startup;
  startup.arguments = arguments;
  ASSERT_EQ(InitEngine(*engine, startup), 0) << engine->core.errors.composed;
  // The user clicks into the main window and holds A.
  const Uint32 window = MainSdlWindowId();
  ASSERT_NE(window, 0U);
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.windowID = window;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Push(focus);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.windowID = window;
  key.key.state = SDL_PRESSED;
  key.key.keysym.scancode = SDL_SCANCODE_A;
  Push(key);
  RunMainLoop(*engine);
  engine->run.flags.quit.store(true);
  ShutdownEngine(*engine);
  EXPECT_EQ(engine->core.errors.composed, "");

  ExpectHeldFromTheStart(Recorded(*engine, kKeyA), "key A");
  ExpectHeldFromTheStart(Recorded(*engine, kPadLeft), "pad 0 left");
  ExpectHeldFromTheStart(Recorded(*engine, kPadButton1), "pad 0 button 2");
  // Exactly at rest is no direction.
  ExpectNeverHeld(Recorded(*engine, kPadRight), "pad 0 right");
  ExpectNeverHeld(Recorded(*engine, kPadUp), "pad 0 up");
  ExpectNeverHeld(Recorded(*engine, kPadDown), "pad 0 down");
  ExpectNeverHeld(Recorded(*engine, kPadButton0), "pad 0 button 1");
  ExpectNeverHeld(Recorded(*engine, kSecondPadLeft), "pad 1 left");

  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(device);
  engine.reset();
  platform.reset();
}

}  // namespace
}  // namespace qv
