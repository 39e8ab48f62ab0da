/*
 * Runs single frames, the whole main loop and the message drain against a test engine, and checks
 * the counters and flags they leave behind. RunFrame answers true when the run should stop, and
 * its state lives in engine.frame, while quitting and the game thread's state live in
 * engine.run.flags. Messages posted to the platform's queue take effect only when DrainMessages or
 * the main loop takes them out. Tests that run frames on an EngineFixture create the root objects
 * first.
 */
#include "engine/frame_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/engine.h"
#include "engine/layers.h"
#include "engine/main_loop.h"
#include "core/message_pump.h"
#include "tests/cg/layer_fixture.h"
#include "tests/core/engine_fixture.h"

namespace qv {
namespace {

// ---- The frame and the main loop --------------------------------------------

TEST(RunFrameTest, CountsFramesAndPassesAndStopsOnTheQuitFlag) {
  test::EngineFixture fixture{InstallEngineLayers};
  Engine& engine = fixture.engine();
  ASSERT_TRUE(CreateRootObjects(engine));
  EXPECT_FALSE(RunFrame(engine));
  EXPECT_FALSE(RunFrame(engine));
  EXPECT_EQ(engine.frame.frame_counter, 2u);
  EXPECT_EQ(engine.frame.task_pass_id, 2u);
  EXPECT_EQ(engine.frame.first_frame_shown, 1);

  // While the close question is up a frame does nothing.
  engine.frame.close_box_open = true;
  EXPECT_FALSE(RunFrame(engine));
  EXPECT_EQ(engine.frame.task_pass_id, 2u);
  engine.frame.close_box_open = false;

  // The quit flag is seen before the scripts' pass, so RunFrame returns true and task_pass_id
  // stays at 2, left by the two full frames above.
  engine.run.flags.quit = true;
  EXPECT_TRUE(RunFrame(engine));
  EXPECT_EQ(engine.frame.task_pass_id, 2u);
}

TEST(RunFrameTest, ASkippedFrameStillRunsItsScriptsAndPacer) {
  test::EngineFixture fixture{InstallEngineLayers};
  Engine& engine = fixture.engine();
  ASSERT_TRUE(CreateRootObjects(engine));
  engine.frame.skip_drawing = 1;
  EXPECT_FALSE(RunFrame(engine));
  EXPECT_EQ(engine.frame.task_pass_id, 1u);
  EXPECT_EQ(engine.frame.skip_drawing, 0);  // the frame was on time
  // Pacing goes on without drawing: this one frame leaves the fixture's clock at 16 ms.
  EXPECT_EQ(fixture.platform().clock->Milliseconds(), 16u);
}

TEST(MainLoopTest, TheFrameLimitClosesTheMainWindowAsTheUserWould) {
  test::EngineFixture fixture{InstallEngineLayers};
  Engine& engine = fixture.engine();
  ASSERT_TRUE(CreateRootObjects(engine));
  InstallEngineLayers(engine);
  // The limit belongs to the queue, so the replacement has to be in place before the loop starts.
  // After 25 frames the run ends through the quit flag with exit code 0.
  fixture.platform().messages = platform::CreateNullMessageQueue(25);
  RunMainLoop(engine);
  EXPECT_EQ(engine.frame.frame_counter, 25u);
  EXPECT_TRUE(engine.run.flags.quit);
  EXPECT_FALSE(engine.run.flags.running);
  EXPECT_EQ(engine.frame.exit_code, 0);
}

TEST(MainLoopTest, ActivationReachesTheMainWindowRecord) {
  test::EngineFixture fixture{InstallEngineLayers};
  Engine& engine = fixture.engine();
  InstallEngineLayers(engine);
  platform::MessageQueue& queue = *fixture.platform().messages;
  queue.Post({platform::MessageKind::kActivate, 0, 1, 0});
  queue.Post({platform::MessageKind::kActivate, 2, 1, 0});
  // A command between activations neither ends the run nor holds up the messages behind it.
  queue.Post({platform::MessageKind::kCommand, 0, 40001, 0});
  queue.Post({platform::MessageKind::kActivate, 9, 1, 0});  // no such window
  DrainMessages(engine);
  EXPECT_EQ(engine.windows.windows[0].active, 1);
  EXPECT_EQ(engine.windows.windows[2].active, 1);
  EXPECT_TRUE(engine.run.flags.running);
  EXPECT_FALSE(queue.HasMessage());

  // A quit message stops the draining; what follows it waits.
  queue.Post({platform::MessageKind::kQuit, 0, 3, 0});
  queue.Post({platform::MessageKind::kActivate, 0, 0, 0});
  DrainMessages(engine);
  EXPECT_FALSE(engine.run.flags.running);
  EXPECT_EQ(engine.frame.exit_code, 3);
  EXPECT_TRUE(queue.HasMessage());
}

TEST(MainLoopTest, InGameThreadModeTheMainThreadDispatchesOnlyWhileTheGameThreadWaits) {
  test::EngineFixture fixture{InstallEngineLayers};
  Engine& engine = fixture.engine();
  engine.run.flags.game_thread_mode = true;
  engine.run.flags.game_thread_state = kThreadRunning;
  // The loop below holds the test until the worker reports that it is waiting, so the checks do
  // not race with its start.
  engine.worker_pool.Start(1);
  while (engine.worker_pool.WorkerWaitingFlag().load() == 0) fixture.platform().clock->Sleep(1);
  platform::MessageQueue& queue = *fixture.platform().messages;
  queue.Post({platform::MessageKind::kActivate, 0, 1, 0});

  DrainMessages(engine);  // the game thread is running its frame
  EXPECT_TRUE(queue.HasMessage());
  engine.run.flags.game_thread_waiting = true;
  DrainMessages(engine);
  EXPECT_FALSE(queue.HasMessage());
  EXPECT_EQ(engine.frame.in_dispatch, 0);

  // Once the game thread has ended, messages flow freely.
  engine.run.flags.game_thread_waiting = false;
  // The waiting flag is false again, so it is the ended state alone that lets this message
  // through.
  engine.run.flags.game_thread_state = kGameThreadEnded;
  queue.Post({platform::MessageKind::kActivate, 0, 0, 0});
  DrainMessages(engine);
  EXPECT_FALSE(queue.HasMessage());
}

// ---- The frame's dirty rectangles ---------------------------------------------

using FrameDirtyRectsTest = test::LayerFixture;

TEST_F(FrameDirtyRectsTest, ADrawnFrameResetsTheRectanglesAndASkippedOneKeepsThem) {
  ASSERT_EQ(CgRecordOf(W0())->changed, 1);
  engine().frame.skip_drawing = 1;
  EXPECT_FALSE(RunFrame(engine()));
  EXPECT_EQ(CgRecordOf(W0())->changed, 1);
  // RunFrame may clear this itself when a frame is on time; setting it here makes the second frame
  // draw whatever the pacing decided.
  engine().frame.skip_drawing = 0;
  EXPECT_FALSE(RunFrame(engine()));
  EXPECT_EQ(CgRecordOf(W0())->changed, 0);
  EXPECT_EQ(CgRecordOf(W0())->rect_count, 0);
}

}  // namespace
}  // namespace qv
