// A game on the headless platform whose main window (640 x 480, "Game")
// was made as start-up makes it, with a "SYSTEM" task that runs the body a
// test gives once and then idles; the window commands run as compiled
// scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "cg/cg_record.h"
#include "core/object_tree.h"
#include "platform/null/null_windows.h"
#include "script/script_state.h"
#include "script/variables.h"
#include "shell/window_creation.h"
#include "shell/window_records.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"
#include "tools/expr.h"

namespace qv::test {

inline constexpr uint16_t kIntVar = 1000;
inline constexpr uint16_t kRealVar = 1001;
inline constexpr uint16_t kTextVar = 1002;
inline constexpr uint16_t kMarkVar = 1003;  // set by instructions after a command

class WindowFixture : public InterpreterFixture {
 protected:
  using B = tools::ScriptBuilder;
  using Expr = tools::Expr;

  // The project's frame-style and resizable options of the next Load.
  uint8_t frame_style = 1;
  uint8_t resizable = 0;
  // Called on the game description before it is written.
  std::function<void(tools::GameData&)> adjust_game;

  // Loads the game and makes the main window; nothing runs yet.
  bool Load(const std::function<void(B&)>& body) {
    B s;
    s.Label("SYSTEM_START");
    body(s);
    s.Label("IDLE");
    s.Wait(1);
    s.Jump("IDLE");
    tools::GameData game;
    game.messages = {{101310, "#101310 %s %s %d"}, {101320, "#101320 %s"}, {101330, "#101330 %s %s %d"},
                     {101250, "#101250 %s %s"},    {101140, "#101140"},    {100242, "#100242 %s"}};
    game.definitions.push_back(
        {tools::VariableScope::kGlobal, 1, 0, kIntVar, tools::VariableType::kInt, {}, int64_t{99}});
    game.definitions.push_back({tools::VariableScope::kGlobal, 1, 0, kRealVar, tools::VariableType::kReal, {}, 99.5});
    game.definitions.push_back(
        {tools::VariableScope::kGlobal, 1, 0, kTextVar, tools::VariableType::kString, {}, Expr::Str("old").bytes()});
    game.definitions.push_back(
        {tools::VariableScope::kGlobal, 1, 0, kMarkVar, tools::VariableType::kInt, {}, int64_t{0}});
    game.scripts.push_back({"start.txt", 0, s.Build()});
    if (adjust_game) adjust_game(game);
    if (!LoadGame(game)) return false;
    CreateWindowRecords(engine());
    WindowRecord& main_window = engine().windows.windows[0];
    main_window.width = 640;
    main_window.height = 480;
    main_window.visible = 1;
    main_window.title = "Game";
    engine().script->project.config.frame_style = frame_style;
    engine().script->project.config.resizable = resizable;
    return AttachLayerRootRecords(engine()) && CreateMainWindow(engine()) == 0;
  }
  // Loads and runs one pass of the tasks.
  bool Run(const std::function<void(B&)>& body) {
    if (!Load(body)) return false;
    Pass();
    return true;
  }

  platform::NullWindows& host() { return *fixture_.null_windows(); }
  WindowRecord& record(int index) { return engine().windows.windows[static_cast<size_t>(index)]; }

  // A leaf layer at `path` (absolute) of width x height pixels, each
  // 0xAARRGGBB from `colour`.
  CgRecord* MakeLayer(std::string_view path, int32_t width, int32_t height,
                      const std::function<uint32_t(int32_t, int32_t)>& colour) {
    ObjectNode* node = CreateObjectAtPath(engine(), engine().core.objects.cg, path, false, 1);
    CgRecord* layer = AttachNewCgRecord(engine(), node);
    if (layer == nullptr) return nullptr;
    CgSetPixels(*layer, AllocatePixelBuffer(width, height), width, height);
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t value = colour(x, y);
        std::memcpy(layer->pixels + (static_cast<size_t>(y) * width + x) * 4, &value, 4);
      }
    }
    return layer;
  }

  // How many transcript lines hold `text` (boxes and error dialogs).
  size_t TranscriptCount(std::string_view text) {
    size_t count = 0;
    for (const std::string& line : fixture_.transcript()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  int64_t IntResult() { return ReadIntElement(engine(), kIntVar, 0); }
  double RealResult() { return ReadRealElement(engine(), kRealVar, 0); }
  std::string TextResult() {
    const std::string* text = ReadStringElement(engine(), kTextVar, 0);
    return text != nullptr ? *text : "<none>";
  }
  int64_t Mark() { return ReadIntElement(engine(), kMarkVar, 0); }
};

// WINDOW window=index, and the other two commands.
inline tools::InstructionBuilder Window(tools::ScriptBuilder& s, int64_t index) {
  return s.Cmd(tools::kCmdWindow).Arg("window", tools::Expr::Int(index));
}
inline tools::InstructionBuilder WindowHide(tools::ScriptBuilder& s) { return s.Cmd(tools::kCmdWindowHide); }
inline tools::InstructionBuilder WindowInfo(tools::ScriptBuilder& s, int64_t index, uint16_t result) {
  return s.Cmd(tools::kCmdWindowInfo).Arg("window", tools::Expr::Int(index)).Arg("result", tools::Expr::Var(result));
}
// MARK = value, to see whether the task went on after a command.
inline void SetMark(tools::ScriptBuilder& s, int64_t value) {
  s.Assign(tools::Expr::Var(kMarkVar), tools::Expr::Int(value));
}

}  // namespace qv::test
