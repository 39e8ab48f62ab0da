// Game-thread mode: frames run on their own thread while the main thread
// takes window messages; the two alternate by the handshake of the frame
// wait. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include "engine/frame_loop.h"
#include "engine/main_loop.h"
#include "engine/startup.h"
#include "script/command_slots.h"
#include "script/interpreter.h"
#include "script/script_state.h"
#include "tests/script/interpreter_fixture.h"
#include "tools/command_numbers.h"

namespace qv {
namespace {

namespace t = tools;

// The wait of one frame and the jump back, as the real commands will do.
int YieldOneFrame(Engine& engine) {
  engine.script->interpreter.current_task->frames_to_wait = 1;
  return -1;
}
int JumpToStart(Engine& engine) {
  engine.script->interpreter.current_task->instruction_index = 0;
  return 0;
}

class GameThreadTest : public test::InterpreterFixture {
 protected:
  // "SYSTEM" waits a frame and starts again, for ever.
  bool LoadLoopGame() {
    t::GameData game;
    t::ScriptBuilder s;
    s.Label("SYSTEM_START").Cmd(t::kCmdWait);
    s.Cmd(t::kCmdJump);
    game.scripts.push_back({"start.txt", 0, s.Build()});
    return LoadGame(game, {{t::kCmdWait, YieldOneFrame}, {t::kCmdJump, JumpToStart}});
  }

  // Runs the game on its own thread with `workers` workers until the main
  // loop ends, then shuts down as the program does.
  void RunGameThread(int workers) {
    engine().run.flags.game_thread_mode = true;
    engine().worker_pool.Start(workers);
    StartGameThread(engine());
    RunMainLoop(engine());
    engine().run.flags.quit = true;
    ShutdownEngine(engine());
    EXPECT_FALSE(engine().frame.game_thread.joinable());
    EXPECT_EQ(engine().run.flags.game_thread_state, kGameThreadEnded);
  }
};

TEST_F(GameThreadTest, AThousandFramesThenACleanClose) {
  ASSERT_TRUE(LoadLoopGame());
  platform().messages = platform::CreateNullMessageQueue(1000);
  RunGameThread(2);
  EXPECT_GE(engine().frame.frame_counter, 1000u);
  EXPECT_GE(engine().frame.task_pass_id, 1000u);
  EXPECT_TRUE(engine().worker_pool.stopped());
  EXPECT_TRUE(fixture_.transcript().empty());
}

TEST_F(GameThreadTest, AWindowActivatedDuringThePauseLetsTheGameGoOn) {
  ASSERT_TRUE(LoadLoopGame());
  platform().messages = platform::CreateNullMessageQueue(50);
  // The main window is inactive and the game may pause: the first
  // instruction waits in the pause gate until the main thread has taken
  // the activation.
  engine().script->pause.never_pause = false;
  engine().windows.windows[0].active = 0;
  platform().messages->Post({platform::MessageKind::kActivate, 0, 1, 0});
  RunGameThread(1);
  EXPECT_GE(engine().frame.frame_counter, 50u);
  EXPECT_FALSE(engine().script->pause.inactive_pause);
}

TEST_F(GameThreadTest, AScriptErrorOnTheGameThreadEndsTheRun) {
  t::GameData game;
  t::ScriptBuilder s;
  s.Label("SYSTEM_START").Cmd(t::kCmdWait);
  s.Cmd(static_cast<uint8_t>(kUnusedCommandSlots[0]));  // no command: the run ends
  game.scripts.push_back({"start.txt", 0, s.Build()});
  ASSERT_TRUE(LoadGame(game, {{t::kCmdWait, YieldOneFrame}}));
  RunGameThread(1);
  EXPECT_EQ(engine().frame.frame_counter, 2u);  // the wait, then the error
  ASSERT_EQ(fixture_.transcript().size(), 1u);
}

}  // namespace
}  // namespace qv
