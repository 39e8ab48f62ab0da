// Runs of a game that records system variables into arrays frame by frame
// while the headless user (QV_EVENTS) acts on it: the run goes through
// start-up and the main loop under the virtual clock, and the recordings
// are read back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/engine.h"
#include "engine/layers.h"
#include "engine/main_loop.h"
#include "engine/startup.h"
#include "platform/null/null_windows.h"
#include "platform/window_geometry.h"
#include "script/variables.h"
#include "shell/shell_state.h"
#include "tests/core/engine_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"
#include "tools/game_builder.h"
#include "tools/generated_images.h"

namespace qv::test {

namespace t = tools;
using t::Expr;

constexpr uint16_t kFrameVariable = 1000;
constexpr uint16_t kFirstRecording = 1100;

// System variables the recordings read.
inline Expr KeyCounter(int key) { return Expr::Element(144, {Expr::Int(key)}); }
inline Expr PressCount(int key) { return Expr::Var(static_cast<uint16_t>(281 + key)); }  // the key map is 1:1
inline Expr AnyKeyCounter() { return Expr::Var(147); }                                     // key map slot 0: key 0
inline Expr AnyKeyPressCount() { return Expr::Var(281); }
inline Expr CursorX() { return Expr::Var(133); }
inline Expr CursorY() { return Expr::Var(138); }
inline Expr LastMouseButton() { return Expr::Var(146); }
inline Expr LastKeyCode() { return Expr::Var(145); }
inline Expr PadDirectionCounter(int direction, int pad) {
  return Expr::Element(static_cast<uint16_t>(276 + direction), {Expr::Int(pad)});
}
inline Expr PadButtonCounter(int combined) { return Expr::Element(280, {Expr::Int(combined)}); }
inline Expr PadButtonPressCount(int combined) { return Expr::Element(414, {Expr::Int(combined)}); }

using ScriptPart = std::function<void(t::ScriptBuilder&)>;

struct RunPlan {
  std::vector<Expr> probes;
  std::string events;        // QV_EVENTS lines
  int frames = 12;           // the run ends after this many frames
  ScriptPart setup;          // once, at the start
  ScriptPart every_frame;    // each frame before the recording; $1000 counts the frames before
  int32_t game_width = 640, game_height = 480;
  std::string monitors;      // QV_MONITORS
  std::map<std::string, std::vector<uint8_t>> files;  // further game files by engine path
  std::vector<uint16_t> variables;  // further integer variables the script parts use
  std::vector<uint16_t> text_variables;  // further text variables, "" at first
  bool game_thread = false;         // frames on a game thread of their own
};

// A game that runs `setup`, then every frame runs `every_frame` and stores
// each probe into its own array at the frame's index (frame 1 at 0).
inline t::GameData RecordingGame(const RunPlan& plan) {
  t::GameData game;
  game.config.title = "input";
  game.config.width = plan.game_width;
  game.config.height = plan.game_height;
  game.config.game_thread_mode = plan.game_thread ? 1 : 0;
  game.messages = {{900000, "#900000"}};
  game.extra_files = plan.files;
  t::VariableDefinition frame;
  frame.number = kFrameVariable;
  game.definitions.push_back(frame);
  for (const uint16_t number : plan.variables) {
    t::VariableDefinition variable;
    variable.number = number;
    game.definitions.push_back(variable);
  }
  for (const uint16_t number : plan.text_variables) {
    game.definitions.push_back(
        {t::VariableScope::kGlobal, 1, 0, number, t::VariableType::kString, {}, Expr::Str("").bytes()});
  }
  for (size_t i = 0; i < plan.probes.size(); ++i) {
    t::VariableDefinition recording;
    recording.number = static_cast<uint16_t>(kFirstRecording + i);
    recording.dims = {static_cast<uint32_t>(plan.frames + 1)};
    game.definitions.push_back(recording);
  }
  t::ScriptBuilder s;
  s.Label("SYSTEM_START");
  // The close box ends the run without a question.
  s.Cmd(t::kCmdWindow).Arg("window", Expr::Int(0)).Arg("close_mode", Expr::Int(2));
  if (plan.setup) plan.setup(s);
  s.Label("FRAME");
  if (plan.every_frame) plan.every_frame(s);
  for (size_t i = 0; i < plan.probes.size(); ++i) {
    s.Assign(Expr::Element(static_cast<uint16_t>(kFirstRecording + i), {Expr::Var(kFrameVariable)}), plan.probes[i]);
  }
  s.Assign(Expr::Var(kFrameVariable), Expr::Var(kFrameVariable) + Expr::Int(1));
  s.Wait(1).Jump("FRAME");
  game.scripts = {{"start.txt", 0, s.Build()}};
  return game;
}

// Notes the frames in which the pointer was shown or hidden.
class CursorLog final : public platform::Cursor {
 public:
  CursorLog(std::unique_ptr<platform::Cursor> inner, const Engine& engine) : inner_(std::move(inner)), engine_(engine) {}
  void ShowCursor(bool show) override {
    changes.emplace_back(engine_.frame.frame_counter.load(), show);
    inner_->ShowCursor(show);
  }
  void SetSystemCursor(platform::SystemCursor shape) override { inner_->SetSystemCursor(shape); }
  bool SetPictureCursor(const platform::BgraImage& picture, int hot_x, int hot_y) override {
    return inner_->SetPictureCursor(picture, hot_x, hot_y);
  }
  void MoveCursor(int window, platform::ScreenPoint client_point) override { inner_->MoveCursor(window, client_point); }
  platform::CursorFacts Facts() override { return inner_->Facts(); }

  std::vector<std::pair<uint64_t, bool>> changes;  // frame, shown

 private:
  std::unique_ptr<platform::Cursor> inner_;
  const Engine& engine_;
};

class InputRun : public ::testing::Test {
 protected:
  // Runs the plan; false when the game did not start.
  bool Run(const RunPlan& plan) {
    plan_ = plan;
    fixture_ = std::make_unique<test::EngineFixture>(
        std::initializer_list<test::AttachLayerState>{InstallEngineLayers}, [&](platform::PlatformOptions& options) {
          options.frame_limit = static_cast<uint64_t>(plan.frames);
          options.monitors = plan.monitors;
        });
    fixture_->root.WriteFile("Game Folder/data.qpf",
                             std::span<const uint8_t>(t::PackGameFiles(RecordingGame(plan))));
    std::string error;
    std::optional<std::vector<platform::ScriptedEvent>> events =
        platform::ParseScriptedEvents(plan.events, "events", &error);
    EXPECT_TRUE(events) << error;
    if (!events) return false;
    fixture_->null_windows()->SetScriptedEvents(std::move(*events));
    platform::Platform& platform = fixture_->platform();
    auto log = std::make_unique<CursorLog>(std::move(platform.cursor), engine());
    cursor_log_ = log.get();
    platform.cursor = std::move(log);

    const char* arguments[] = {"game"};
    StartupOptions options;
    options.arguments = arguments;
    const int started = InitEngine(engine(), options);
    EXPECT_EQ(started, 0) << engine().core.errors.composed;
    if (started == 0) RunMainLoop(engine());
    // Shutdown leaves full screen: the sizes as the run ended.
    const ScreenGeometry& screen = engine().shell->screen;
    last_output_ = screen.output;
    last_offset_ = {screen.image_offset_x, screen.image_offset_y};
    engine().run.flags.quit.store(true);
    ShutdownEngine(engine());
    EXPECT_EQ(engine().core.errors.composed, "");
    return started == 0;
  }

  Engine& engine() { return fixture_->engine(); }

  // What probe `probe` read in frames `first` to `last`.
  std::vector<int64_t> Recorded(size_t probe, int first, int last) {
    std::vector<int64_t> values;
    for (int frame = first; frame <= last; ++frame) {
      values.push_back(ReadIntElement(engine(), kFirstRecording + static_cast<int64_t>(probe), frame - 1));
    }
    return values;
  }

  // A text variable's value after the run.
  std::string TextOf(uint16_t variable) {
    const std::string* text = ReadStringElement(engine(), variable, 0);
    return text != nullptr ? *text : "<none>";
  }

  RunPlan plan_;
  ScreenSize last_output_;
  ScreenSize last_offset_;
  std::unique_ptr<test::EngineFixture> fixture_;
  CursorLog* cursor_log_ = nullptr;
};

}  // namespace qv::test
