// The demo game run in-process from its description (demo/game.qvd), with
// the main window open at the game's size as start-up leaves it. A scene's
// test may change the game data before it is loaded, for instance to start
// at the scene's entry label.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "cg/cg_record.h"
#include "companion/library_loader.h"
#include "core/companion_binding.h"
#include "core/pack_index.h"
#include "engine/frame_loop.h"
#include "script/project_config.h"
#include "tests/demo/demo_picture.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/game_description.h"
#include "tools/script_builder.h"

namespace qv::test {

class DemoGameFixture : public InterpreterFixture {
 protected:
  bool LoadDemo(const std::function<void(tools::GameData&)>& adjust = {}) {
    std::ifstream file(QV_DEMO_DESCRIPTION);
    EXPECT_TRUE(file) << QV_DEMO_DESCRIPTION;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    game_ = tools::ParseGameDescription(text, [](const std::string&) {
      ADD_FAILURE() << "the demo reads no host files";
      return std::vector<uint8_t>();
    });
    // The opening movie plays only when its file lies beside the game: the
    // scenes are tested without it.
    game_.extra_files.erase("movie\\opening.mpg");
    if (adjust) adjust(game_);
    WindowRecord& window = engine().windows.windows[0];
    window.width = demo::kWidth;
    window.height = demo::kHeight;
    window.visible = 1;
    // The main window exists before the scripts run, as start-up makes it.
    engine().windows.created_state[0] = kWindowCreated;
    if (!LoadGame(game_)) return false;
    BindCompanionLibraries(engine(), companion::BuiltinLibraryLoader());
    // Its packs are found, and its pictures named without an extension
    // completed, as start-up sets them.
    return BuildPackIndex(engine()) == 0 && LoadProjectConfig(engine()) == 0;
  }

  // Starts the demo at one of its scenes: its entry label once, then its
  // frame label once a frame.
  static void StartScene(tools::GameData& game, const std::string& entry, const std::string& frame) {
    for (tools::GameScript& script : game.scripts) {
      if (script.name != "start.txt") continue;
      tools::ScriptBuilder start;
      start.Label("SYSTEM_START");
      start.Call(entry);
      start.Label("SCENE_LOOP");
      start.Call(frame);
      start.Wait(1);
      start.Jump("SCENE_LOOP");
      script.script = start.Build();
    }
  }

  // Runs frames; false when one asked to end the run.
  bool RunFrames(int count) {
    for (int i = 0; i < count; ++i) {
      if (RunFrame(engine())) return false;
    }
    return true;
  }

  const CgRecord* Layer(const std::string& name) {
    return CgRecordOf(FindObjectByPath(engine().core.objects.cg.root(), "W0/" + name, FindMode::kLeaf));
  }

  tools::GameData game_;
};

}  // namespace qv::test
